// The demo against hostile visitors, end to end in headless Chromium: texts built to
// run script, typed into the calculator and used as the name of a saved set, never run
// (no dialog, no script error, shown as text); a form on another site's page that
// posts into the visitor's session with the visitor's cookie changes nothing there, nor
// does a link with an action or a picture of "/$/Stop" on such a page, while a link that
// fills a new session's inputs still works; a session ID in a link does not take another
// browser into that session.
import { test, before, after, beforeEach, afterEach, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { launchChromium } from './lib/chromium.mjs';
import { DemoServer } from './lib/demoServer.mjs';
import * as calc from './lib/calculatorPage.mjs';

const demoDir = process.env.ORV_DEMO_DIR ||
  join(process.env.ORV_BINARY_DIR || join(process.cwd(), 'build'), 'demo');

const attacks = [
  '<img src=x onerror=alert(1)>',
  '"><script>alert(1)</script>',
  '</script><script>alert(1)</script>',
  "'-alert(1)-'",
  'x\u2028</script><script>alert(2)</script>',
];

let server;
let browser;
let context;
let page;
let dialogs;
let scriptErrors;

before(async () => {
  server = await DemoServer.start(demoDir, { executable: process.env.ORV_DEMO_EXE || 'ORVWS' });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

beforeEach(async () => {
  context = await browser.newContext();
  page = await context.newPage();
  dialogs = [];
  scriptErrors = [];
  page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
  page.on('pageerror', (e) => scriptErrors.push(String(e)));
});

afterEach(async () => {
  await context?.close();
});

async function settled(p = page) {
  await p.waitForFunction(() => typeof IsLocked === 'function' && !IsLocked() && !eventProcessing &&
    eventQueue.length === 0 && IW.outstandingRequests === 0);
}

const submitBy = (selector, p = page) => calc.submitBy(p, selector);

async function openCalculator(p = page) {
  await p.goto(server.url);
  await p.waitForSelector('#IWCONTINUEB');
  await settled(p);
  await submitBy('#IWCONTINUEB', p);
}

async function statusText(p = page) {
  return p.evaluate(() => document.getElementById('STATUS')?.textContent.trim() ?? '');
}

describe('hostile texts', () => {
  for (const attack of attacks) {
    test(`typed and saved as a set name, ${JSON.stringify(attack)} stays text`, async () => {
      await openCalculator();
      const original = { q: await page.inputValue('#TIWEDIT1'), second: await page.inputValue('#TIWEDIT2') };
      // Rejected input: the status box quotes it.
      await page.fill('#TIWEDIT1', attack);
      await submitBy('#SOLVEBUTTON');
      assert.equal(await statusText(), `Illegal input for Q = ${attack}`);
      // The edit gives it back as its value; a background change carries it too.
      assert.equal(await page.inputValue('#TIWEDIT1'), attack);
      await page.fill('#TIWEDIT2', attack);
      await page.press('#TIWEDIT2', 'Tab');
      await settled();
      // Saved under that name (with valid inputs again), then offered in the Load list.
      await page.fill('#TIWEDIT1', original.q);
      await page.fill('#TIWEDIT2', original.second);
      await submitBy('#SAVEBUTTON');
      await page.fill('#SAVEEDIT', attack);
      await submitBy('#SAVEBUTTON');
      await submitBy('#LOADBUTTON');
      // The list writes blanks as no-break spaces.
      const offered = await page.$$eval('#LOADFILESBOX option',
        (os) => os.map((o) => o.textContent.replace(/\u00a0/g, ' ')));
      const shown = attack.slice(attack.lastIndexOf('/') + 1);  // a name keeps its file-name part
      assert.ok(offered.some((t) => t.trim() === shown.trim()), JSON.stringify({ offered, shown }));
      assert.deepEqual(dialogs, []);
      assert.deepEqual(scriptErrors, []);
      assert.equal(await page.$('img[src=x]'), null);
    });
  }
});

describe('cross-site requests', () => {
  let other;
  let otherUrl;

  before(async () => {
    // Another site: a page on another port whose form posts into the demo's session
    // URL as soon as it loads, as a page planted by an attacker would.
    other = createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      if (req.url === '/links') {
        // Links and a picture another site's page may hold.
        res.end(`<!DOCTYPE html><html><body>
<a id="act" href="${server.url}$/?IW_Action=SOLVEBUTTON&amp;TIWEDIT1=33">act</a>
<a id="fill" href="${server.url}?Q=73&amp;solve=1">fill</a>
<img id="stop" src="${server.url}$/Stop"></body></html>`);
        return;
      }
      res.end(`<!DOCTYPE html><html><body>
<form id="f" method="post" action="${server.url}$/">
<input name="IW_FormName" value="ORVServerForm"><input name="IW_FormClass" value="TORVServerForm">
<input name="IW_Action" value="SOLVEBUTTON"><input name="IW_ActionParam" value="">
<input name="TIWEDIT1" value="4321"></form>
<script>document.getElementById('f').submit();</script></body></html>`);
    });
    await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
    otherUrl = `http://127.0.0.1:${other.address().port}/`;
  });

  after(async () => {
    await new Promise((resolve) => other.close(resolve));
  });

  test('a form on another site posting into the session is refused and changes nothing', async () => {
    await openCalculator();
    assert.equal(await page.inputValue('#TIWEDIT1'), '60');
    const cookiesBefore = await context.cookies(server.url);
    const session = cookiesBefore.find((c) => c.name.startsWith('IW_'));
    assert.ok(session, 'the session cookie is set');
    assert.equal(session.httpOnly, true);
    assert.equal(session.sameSite, 'Strict');

    const attacker = await context.newPage();
    const answered = attacker.waitForResponse((r) => r.url().startsWith(server.url) &&
      r.request().method() === 'POST');
    await attacker.goto(otherUrl);
    const answer = await answered;
    assert.equal(answer.status(), 403);
    assert.match(await answer.text(), /Security Error/);
    await attacker.close();

    // The visitor's page, rendered again from the session: the value the visitor had.
    await page.goto(server.url + '$/');
    await settled();
    assert.equal(await page.inputValue('#TIWEDIT1'), '60');
    assert.notEqual(await statusText(), 'Calculating');
    // The same post from the page's own origin is taken.
    const own = await page.evaluate(async () => (await fetch('/$/', { method: 'POST', body: 'x=1',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' } })).status);
    assert.equal(own, 200);
  });
  test('a link with an action and a picture of /$/Stop on another site change nothing; its link that fills a new session works', async () => {
    await openCalculator();
    await page.fill('#TIWEDIT1', '61');
    await submitBy('#SOLVEBUTTON');
    const outputs = await page.evaluate(() => document.body.innerText);
    const cookie = (await context.cookies(server.url)).find((c) => c.name.startsWith('IW_'));

    const attacker = await context.newPage();
    await attacker.goto(otherUrl + 'links');
    // The picture's request has been answered (the browser shows no picture of it).
    await attacker.waitForFunction(() => document.getElementById('stop').complete);
    assert.equal(await attacker.$eval('#stop', (i) => i.naturalWidth), 0);
    const [acted] = await Promise.all([attacker.waitForNavigation(), attacker.click('#act')]);
    assert.equal(acted.status(), 403);
    assert.match(await acted.text(), /Security Error/);

    // The visitor's session lives on with what the visitor had.
    assert.deepEqual((await context.cookies(server.url)).find((c) => c.name === cookie.name), cookie);
    await page.goto(server.url + '$/');
    await settled();
    assert.equal(await page.inputValue('#TIWEDIT1'), '61');
    assert.equal(await page.evaluate(() => document.body.innerText), outputs);

    // The other site's link that fills the inputs opens a new session, filled and solved.
    await attacker.goto(otherUrl + 'links');
    await Promise.all([attacker.waitForNavigation(), attacker.click('#fill')]);
    await attacker.waitForSelector('#IWCONTINUEB');
    await settled(attacker);
    await submitBy('#IWCONTINUEB', attacker);
    assert.equal(await attacker.inputValue('#TIWEDIT1'), '73');
    assert.equal(await statusText(attacker), '');
    assert.ok((await calc.outputTexts(attacker)).some((t) => /\d/.test(t)), 'solved');
    const fresh = (await context.cookies(server.url)).find((c) => c.name === cookie.name);
    assert.notEqual(fresh.value.split('_')[0], cookie.value.split('_')[0], 'a session of its own');
    await attacker.close();
  });
});

describe('session IDs in links', () => {
  test('a visitor who follows a link naming another browser\'s session does not work in it', async () => {
    // The attacker's browser opens a session and reads its ID from its own cookie.
    await openCalculator();
    const own = (await context.cookies(server.url)).find((c) => c.name.startsWith('IW_'));
    const id = own.value.split('_')[0];
    // The victim, another browser from the same address, follows the attacker's link.
    const victimContext = await browser.newContext();
    try {
      const victim = await victimContext.newPage();
      await victim.goto(`${server.url}$/?IW_SessionID_=${id}`);
      const cookies = await victimContext.cookies(server.url);
      assert.ok(cookies.every((c) => !c.value.startsWith(id)), JSON.stringify(cookies));
      // Whatever the victim then types stays out of the attacker's session.
      if (await victim.$('#TIWEDIT1')) {
        await victim.fill('#TIWEDIT1', '4321');
        await calc.submitBy(victim, '#SOLVEBUTTON');
      }
      await page.goto(server.url + '$/');
      await settled();
      assert.equal(await page.inputValue('#TIWEDIT1'), '60');
    } finally {
      await victimContext.close();
    }
  });
});
