// Start addresses in a real browser: the explicit start "/$/start" (what "make run" and
// the README print, and what the desktop window opens, with and without a port part),
// with start parameters, and "/" with start parameters. Each must end on the title
// screen of a new session, and Continue must show the calculator.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium } from './lib/chromium.mjs';
import { DemoServer, freePort } from './lib/demoServer.mjs';
import * as calc from './lib/calculatorPage.mjs';

const sourceDir = process.env.ORV_SOURCE_DIR || process.cwd();
const demoDir = process.env.ORV_DEMO_DIR ||
  join(process.env.ORV_BINARY_DIR || join(sourceDir, 'build'), 'demo');
const demoExe = process.env.ORV_DEMO_EXE || 'ORVWS';

let browser;

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
});

// The session cookie's value, or undefined.
async function sessionCookie(context) {
  return (await context.cookies()).find((c) => c.name.startsWith('IW_'))?.value;
}

// Opens `address` in `context` and checks that it ends on the title screen of a session
// of `server` (with `search` as the page's start parameters), then that Continue shows
// the calculator. Returns the session cookie of the title screen.
async function startsTheCalculator(context, server, address, search = '') {
  const page = await context.newPage();
  page.on('dialog', (d) => d.dismiss());
  await page.goto(address);
  await page.waitForSelector('#IWCONTINUEB', { timeout: 15000 });
  await calc.settled(page);
  const url = new URL(page.url());
  assert.equal(url.pathname, '/$/');
  assert.equal(url.search, search, 'the start parameters reach the page');
  assert.equal(await page.textContent('#HEADER1'), `ORV Web Server Port ${server.port} Version 1.06`);
  assert.ok(await calc.visible(page, '#IWCONTINUEB'), 'Continue is shown');
  const cookie = await sessionCookie(context);
  assert.ok(cookie, 'the session cookie is set');
  await calc.submitBy(page, '#IWCONTINUEB');
  for (const id of ['#TIWEDIT1', '#SOLVEBUTTON'])
    assert.ok(await calc.visible(page, id), id + ' is shown after Continue');
  await page.close();
  return cookie;
}

describe('start addresses', () => {
  let server;
  before(async () => {
    server = await DemoServer.start(demoDir, { executable: demoExe });
  });
  after(async () => {
    await server?.stop();
  });

  const cases = [
    { name: 'the explicit start "/$/start"', address: (s) => s.startUrl() },
    { name: 'the explicit start in other letters, "/$/Start/"', address: (s) => `${s.url}$/Start/` },
    { name: '"/$/start?" with start parameters', address: (s) => s.startUrl('a=1&b=two%20words'),
      search: '?a=1&b=two%20words' },
    { name: '"/?" with start parameters', address: (s) => `${s.url}?a=1`, search: '?a=1' },
    { name: 'a start parameter with a script is dropped on the way',
      address: (s) => s.startUrl('a=1&x=%3Cscript%3E'), search: '?a=1' },
  ];
  for (const c of cases) {
    test(c.name + ' ends on the title screen, and Continue shows the calculator', async () => {
      const context = await browser.newContext();
      try {
        await startsTheCalculator(context, server, c.address(server), c.search);
      } finally {
        await context.close();
      }
    });
  }

  test('"/$/start" in a browser that has a session starts a new one', async () => {
    const context = await browser.newContext();
    try {
      const first = await startsTheCalculator(context, server, server.url);
      const second = await startsTheCalculator(context, server, server.startUrl());
      assert.notEqual(second.split('_')[0], first.split('_')[0]);
    } finally {
      await context.close();
    }
  });

  test('the address the README and "make run" give opens the calculator', async () => {
    const readme = readFileSync(join(sourceDir, 'README.md'), 'utf8');
    const makefile = readFileSync(join(sourceDir, 'Makefile'), 'utf8');
    const found = readme.match(/http:\/\/127\.0\.0\.1:(\d+)(\/\$\/start)\b/);
    assert.ok(found, 'the README names the start address');
    assert.equal(found[1], '8001', 'the README names the default port');
    assert.ok(makefile.includes(`http://127.0.0.1:${found[1]}/$$/start`), '"make run" prints it');
    const context = await browser.newContext();
    try {
      await startsTheCalculator(context, server, `http://127.0.0.1:${server.port}${found[2]}`);
    } finally {
      await context.close();
    }
  });
});

describe('the desktop window\'s start address with port 80 (no port part)', () => {
  let server;
  let busy = '';
  before(async () => {
    try {
      await freePort(80);
    } catch (e) {
      busy = `port 80 is not free here (${e.code})`;
      return;
    }
    server = await DemoServer.start(demoDir, { executable: demoExe, port: 80 });
  });
  after(async () => {
    await server?.stop();
  });

  for (const params of ['', 'a=1']) {
    test(`"http://127.0.0.1/$/start${params ? '?' + params : ''}" opens the calculator`, async (t) => {
      if (busy) return t.skip(busy);
      const address = server.startUrl(params);
      assert.ok(address.startsWith('http://127.0.0.1/$/start'), address);
      const context = await browser.newContext();
      try {
        await startsTheCalculator(context, server, address, params ? '?' + params : '');
      } finally {
        await context.close();
      }
    });
  }
});
