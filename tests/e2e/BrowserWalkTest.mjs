// A visitor's whole walk through the calculator page, in Chromium and in Firefox ESR at
// the same time (each against a server of its own), driven through WebDriver BiDi:
// start, Continue, a solve held by the solver's gate while the lock layer shows how it
// stands, the report, the link, a change that greys the results, a refused input, Save
// and Load across two sessions, and a session that is gone under the open page. Along
// the way: no script errors on any page, every control where the layout puts it and the
// same in both engines, every text inside its box, a screenshot of each engine's page.
import { test, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchEngine } from './lib/engines.mjs';
import { DemoServer, gateSolver } from './lib/demoServer.mjs';
import * as calc from './lib/calculatorPage.mjs';

const binaryDir = process.env.ORV_BINARY_DIR || join(process.cwd(), 'build');
const demoDir = process.env.ORV_DEMO_DIR || join(binaryDir, 'demo');
const artifactsDir = join(binaryDir, 'test-artifacts');
const engines = (process.env.ORV_ENGINES || 'chromium,firefox').split(',');
const kGrey = 'rgb(128, 128, 128)';

// Every control's box on the solved page, by engine, for the comparison at the end.
const solvedBoxes = {};
const started = [];

after(async () => {
  await Promise.all(started.map(async ({ browser, server }) => {
    await browser?.close().catch(() => {});
    await server?.stop();
  }));
});

// What a page reports as a script error: uncaught exceptions and console errors.
function watchErrors(page, errors) {
  page.on('pageerror', (e) => errors.push(`${page.url()}: ${e.message || e}`));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(`${page.url()}: console: ${m.text()}`);
  });
  page.on('dialog', (d) => d.dismiss().catch(() => {}));
}

// A fresh visitor (its own browser context, so its own session) with error watching
// and an observer that reports the lock layer through the console: while a submit
// waits for its answer, the driver cannot evaluate in the old page.
async function visitor(browser, errors) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  watchErrors(page, errors);
  await page.evaluateOnNewDocument(() => {
    new MutationObserver(() => {
      const locker = document.getElementById('IWLocker');
      const box = document.getElementById('IWLockerSolver');
      const text = document.getElementById('IWLockerSolverText');
      if (!locker || !box || !text || locker.style.display === 'none' || box.style.display === 'none') return;
      const l = locker.getBoundingClientRect();
      const b = box.getBoundingClientRect();
      console.log('IWLockerSolver ' + JSON.stringify({
        text: text.textContent,
        locker: [l.left, l.top, l.width, l.height],
        box: [b.left, b.top, b.right, b.bottom],
        viewport: [window.innerWidth, window.innerHeight],
      }));
    }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
  page.lockerStates = [];
  page.lockerWaiters = [];
  page.on('console', (m) => {
    if (!m.text().startsWith('IWLockerSolver ')) return;
    const state = JSON.parse(m.text().substring(15));
    page.lockerStates.push(state);
    page.lockerWaiters = page.lockerWaiters.filter((w) => !w(state));
  });
  return page;
}

// Replaces the text of an input by typing, as a visitor does (the change event comes
// when the input loses the focus).
async function typeInto(page, selector, text) {
  await page.$eval(selector, (e) => { e.focus(); e.select(); });
  await page.keyboard.type(text);
}

const inputValue = (page, selector) => page.$eval(selector, (e) => e.value);

// The box of every control of the page (each element with an id that the layout
// positions), rounded to whole pixels.
function controlBoxes(page) {
  return page.evaluate(() => {
    const boxes = {};
    for (const e of document.querySelectorAll('body [id]')) {
      const pos = getComputedStyle(e).position;
      if (pos !== 'absolute' || e.id.startsWith('IWLocker')) continue;
      const r = e.getBoundingClientRect();
      boxes[e.id] = {
        box: [r.left, r.top, r.width, r.height].map(Math.round),
        widgets: e.querySelectorAll('input[type=checkbox], input[type=radio]').length,
      };
    }
    return boxes;
  });
}

// Each control sits at the offsets its style gives it within its container, so the
// layout's coordinates are what the visitor sees.
function misplacedControls(page) {
  return page.evaluate(() => {
    const found = [];
    for (const e of document.querySelectorAll('body [id]')) {
      const s = getComputedStyle(e);
      if (s.position !== 'absolute' || e.id.startsWith('IWLocker') || s.display === 'none') continue;
      const parent = e.offsetParent || document.body;
      const p = parent.getBoundingClientRect();
      const ps = getComputedStyle(parent);
      const r = e.getBoundingClientRect();
      const x = p.left + parseFloat(ps.borderLeftWidth) + parseFloat(s.left);
      const y = p.top + parseFloat(ps.borderTopWidth) + parseFloat(s.top);
      if (Math.abs(r.left - x) > 1 || Math.abs(r.top - y) > 1)
        found.push(`${e.id}: at ${Math.round(r.left)},${Math.round(r.top)}, placed at ${Math.round(x)},${Math.round(y)}`);
      if (s.width !== 'auto' && s.boxSizing === 'border-box' && Math.abs(r.width - parseFloat(s.width)) > 1)
        found.push(`${e.id}: ${Math.round(r.width)} wide, placed ${s.width}`);
    }
    return found;
  });
}

// The lock layer's state once it shows a text matching `pattern` (bounded).
function lockerShows(page, pattern) {
  const seen = page.lockerStates.find((s) => pattern.test(s.text));
  if (seen) return Promise.resolve(seen);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the lock layer never showed ${pattern}: ` +
      JSON.stringify(page.lockerStates))), 20000);
    page.lockerWaiters.push((s) => {
      if (!pattern.test(s.text)) return false;
      clearTimeout(timer);
      resolve(s);
      return true;
    });
  });
}

async function walk(t, engine) {
  const errors = [];
  const server = await DemoServer.start(demoDir, { executable: process.env.ORV_DEMO_EXE || 'ORVWS',
    prepare: gateSolver });
  const entry = { server };
  started.push(entry);
  entry.browser = await launchEngine(engine);
  const browser = entry.browser;
  let turn = 0;
  const giveTurns = (n) => {
    for (let i = 0; i < n; ++i) writeFileSync(join(server.dir, 'turns', String(++turn)), '');
  };
  const page = await visitor(browser, errors);
  const shot = (name) => page.screenshot({ path: join(artifactsDir, `walk-${engine}-${name}.png`), fullPage: true });
  mkdirSync(artifactsDir, { recursive: true });

  await t.test('start: the title screen with its header and Continue', async () => {
    await calc.openTitle(page, server.url);
    assert.equal(new URL(page.url()).pathname, '/$/');
    assert.equal(await page.$eval('#HEADER2', (e) => e.textContent), 'Centrifugal pump in a pipe system');
    assert.ok(await calc.visible(page, '#IWCONTINUEB'));
  });

  await t.test('the watch for script errors sees an uncaught error and a console error', async () => {
    const caught = new Promise((resolve) => {
      const check = () => {
        if (errors.some((e) => e.includes('walk probe thrown')) && errors.some((e) => e.includes('walk probe logged'))) {
          resolve();
          return true;
        }
        return false;
      };
      page.on('pageerror', check);
      page.on('console', check);
    });
    await page.evaluate(() => {
      console.error('walk probe logged');
      setTimeout(() => { throw new Error('walk probe thrown'); }, 0);
    });
    await caught;
    errors.length = 0;
  });

  await t.test('the page\'s library: jQuery 3 with a working masked-input plug-in', async () => {
    assert.match(await page.evaluate(() => jQuery.fn.jquery), /^3\./);
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'walkMask';
      document.body.appendChild(input);
      jQuery(input).mask('99-99');
    });
    await page.focus('#walkMask');
    // The plug-in shows the mask on focus and puts the caret at its start a moment later.
    await page.waitForFunction(() => {
      const e = document.getElementById('walkMask');
      return e.value === '__-__' && e.selectionStart === 0;
    });
    await page.keyboard.type('12x34');
    assert.equal(await inputValue(page, '#walkMask'), '12-34');
    await page.$eval('#walkMask', (e) => e.remove());
  });

  await t.test('Continue: the inputs, outputs and buttons', async () => {
    await calc.submitBy(page, '#IWCONTINUEB');
    for (const id of ['#TIWEDIT1', '#TIWCOMBOBOX1', '#TIWCHECKBOX1', '#SOLVEBUTTON', '#SAVEBUTTON', '#LOADBUTTON'])
      assert.ok(await calc.visible(page, id), id + ' is shown');
    assert.equal(await inputValue(page, '#TIWEDIT1'), '60');
  });

  await t.test('Solve: the lock layer covers the window and tells how the solve stands', async () => {
    assert.equal(readdirSync(join(server.dir, 'turns')).length, 0, 'the gate is closed');
    page.lockerStates = [];
    // Solve goes in the background: the page stays and takes the answer in place.
    const answered = page.click('#SOLVEBUTTON').then(() => calc.submittedInBackground(page));
    const state = await lockerShows(page, /^Solving\.\.\. \d+ s$/);
    const [vw, vh] = state.viewport;
    assert.deepEqual(state.locker, [0, 0, vw, vh], 'the layer covers the window');
    const [left, top, right, bottom] = state.box;
    assert.ok(left >= 0 && top >= 0 && right <= vw && bottom <= vh, 'the solver box is inside the window: ' +
      JSON.stringify(state));
    giveTurns(50);  // this solve and every later one go through
    await answered;
    await calc.settled(page);
    assert.equal(await calc.statusText(page), '');
    const velocity = await calc.outputNextTo(page, 'Flow velocity');
    assert.equal(velocity.text, '2.12 [m/s]');
    assert.notEqual(velocity.color, kGrey);
    assert.ok(await page.$$eval('img', (imgs) => imgs.every((i) => i.complete && i.naturalWidth > 0)),
      'every picture is drawn');
    await shot('solved');
  });

  await t.test('positions: every control where the layout puts it, every text inside its box', async () => {
    assert.deepEqual(await misplacedControls(page), []);
    const outside = await calc.textsOutsideBoxes(page);
    assert.ok(outside.boxes >= 2, 'the layout\'s boxes are found');
    assert.deepEqual(outside.found, []);
    solvedBoxes[engine] = await controlBoxes(page);
  });

  await t.test('Report: the report of the solve opens in its own window', async () => {
    const popup = new Promise((resolve) => page.once('popup', resolve));
    await page.click('#REPORTBUTTON');
    const report = await popup;
    watchErrors(report, errors);
    await report.waitForFunction(() => document.readyState === 'complete' && document.body &&
      document.body.innerText.includes('2.12'), { timeout: 30000 });
    await report.close();
  });

  await t.test('Link: the link of the current inputs, which opens the same inputs', async () => {
    await page.click('#LINKBUTTON');
    await page.waitForFunction(() => {
      const e = document.getElementById('LINKEDIT');
      return e && e.value.includes('?');
    });
    await calc.settled(page);
    const link = await inputValue(page, '#LINKEDIT');
    assert.ok(link.startsWith(server.url + '?'), link);
    const other = await visitor(browser, errors);
    try {
      await calc.openCalculator(other, link);
      assert.equal(await inputValue(other, '#TIWEDIT1'), '60');
    } finally {
      await other.browserContext().close();
    }
  });

  await t.test('a change greys the results without loading the page again', async () => {
    await page.evaluate(() => { window.sameDocument = true; });
    const callback = page.waitForResponse((r) => r.url().includes('callback=TIWEDIT1.DoOnAsyncChange'));
    await typeInto(page, '#TIWEDIT1', '75');
    await page.keyboard.press('Tab');
    await callback;
    await calc.settled(page);
    assert.equal(await page.evaluate(() => window.sameDocument), true, 'no page load');
    for (const label of ['Flow velocity', 'Pump total head', 'Shaft power'])
      assert.equal((await calc.outputNextTo(page, label)).color, kGrey, label + ' is grey');
  });

  await t.test('a refused input: the exact message, hidden again by a click into an input', async () => {
    await typeInto(page, '#TIWEDIT1', '99999');
    await calc.submitBy(page, '#SOLVEBUTTON');
    assert.equal(await calc.statusText(page), 'The value entered for Q must be less than 5000.0');
    await shot('refused');
    await page.click('#TIWEDIT2');
    await calc.settled(page);
    assert.equal(await calc.statusText(page), '');
  });

  await t.test('Save under a name, Load it in a second session', async () => {
    await typeInto(page, '#TIWEDIT1', '42');
    await calc.submitBy(page, '#SAVEBUTTON');
    assert.ok(await calc.visible(page, '#SAVEEDIT'), 'the name field opens');
    const name = `walk${engine}`;
    await typeInto(page, '#SAVEEDIT', name);
    await calc.submitBy(page, '#SAVEBUTTON');
    assert.doesNotMatch(await calc.statusText(page), /^Error/);

    const other = await visitor(browser, errors);
    try {
      await calc.openCalculator(other, server.url);
      await calc.submitBy(other, '#LOADBUTTON');
      assert.ok(await calc.visible(other, '#LOADFILESBOX'), 'the list of sets opens');
      const option = await other.$$eval('#LOADFILESBOX option', (os, n) =>
        os.find((o) => o.textContent.trim().startsWith(n))?.value, name);
      assert.ok(option !== undefined, 'the saved set is offered');
      await other.select('#LOADFILESBOX', option);
      await calc.settled(other);
      await calc.submitBy(other, '#LOADBUTTON');
      assert.equal(await inputValue(other, '#TIWEDIT1'), '42');
    } finally {
      await other.browserContext().close();
    }
  });

  await t.test('a session gone under the open page: a clear answer, and the way back', async () => {
    // The status box may still hold the message of an earlier step: the page waited for
    // is a new document or one written anew (without this mark).
    await page.evaluate(() => { document.documentElement.dataset.walkOld = '1'; });
    await typeInto(page, '#TIWEDIT1', '55');
    await server.restart();
    // Either the page takes the visitor's inputs into a new session and says so in the
    // status box, or the framework's page for an unknown session (written into the
    // document by the failed background request, or the answer to the submit) offers
    // the way back.
    // The change's background request may already have found the session gone and made
    // the page submit itself in full: a click on a page that is leaving loses its button,
    // and the state waited for below is the same either way.
    await page.click('#SOLVEBUTTON').catch((e) => {
      if (!/does not belong to the document|context was destroyed|detached|navigat/i.test(String(e))) throw e;
    });
    await page.waitForFunction(() => {
      const input = document.getElementById('TIWEDIT1');
      const status = document.getElementById('STATUS');
      // While a document is being written anew it may have no root element yet.
      if (!document.documentElement || document.documentElement.dataset.walkOld) return false;
      // The inputs came back in a new session. Its message may already have given way to
      // the Solve that waited while the page was submitted again.
      if (input && input.value === '55' && (!status || /session/i.test(status.textContent))) return true;
      return /session/i.test(document.title) && document.querySelector('a[href$="$/start"]') !== null;
    }, { timeout: 60000 }).catch(async (e) => {
      const seen = await page.evaluate(() => JSON.stringify({ title: document.title,
        input: document.getElementById('TIWEDIT1')?.value,
        status: document.getElementById('STATUS')?.textContent,
        text: document.body?.innerText.slice(0, 300) })).catch((why) => String(why));
      throw new Error(`${e.message}; the page shows ${seen} at ${page.url()}`);
    });
    await shot('session-gone');
    if (await page.$('#TIWEDIT1')) {
      await calc.settled(page);
    } else {
      const again = await page.$('a[href$="$/start"]');
      await Promise.all([page.waitForNavigation(), again.click()]);
      await page.waitForSelector('#IWCONTINUEB');
      await calc.settled(page);
    }
  });

  await t.test('no script errors on any page', () => {
    assert.deepEqual(errors, []);
  });
}

describe('the visitor\'s walk', { concurrency: true }, () => {
  for (const engine of engines) test(engine, { timeout: 300000 }, (t) => walk(t, engine));
});

// Positions must agree to the pixel; a control that sizes itself to its content may
// differ by the engines' own widgets (a check box or radio button is 13 px wide in
// one, 14 px in the other).
test('both engines place every control alike', { skip: engines.length < 2 && 'one engine only' }, () => {
  const [a, b] = engines;
  assert.ok(solvedBoxes[a] && solvedBoxes[b], 'both walks measured the solved page');
  const differ = [];
  for (const id of new Set([...Object.keys(solvedBoxes[a]), ...Object.keys(solvedBoxes[b])])) {
    const x = solvedBoxes[a][id];
    const y = solvedBoxes[b][id];
    const slack = [1, 1, 1 + (x?.widgets ?? 0), 1];
    if (!x || !y || x.box.some((v, i) => Math.abs(v - y.box[i]) > slack[i]))
      differ.push(`${id}: ${a} ${JSON.stringify(x)}, ${b} ${JSON.stringify(y)}`);
  }
  assert.deepEqual(differ, []);
});
