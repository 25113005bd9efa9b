// Solve and Load as background requests in Chromium: the page stays the same document
// (no navigation, no second load event), takes the outputs, their colours, the status box
// and the two new plot pictures from the answer (inside it, so no picture file is asked
// for; each picture swapped only once it has loaded), keeps the focus and the scroll
// position, and is locked while the solve runs, with the lock layer's Cancel link
// working. A refused input, a solver error and a session that is gone are answered
// through the same request. The solver stands
// behind a gate that the test opens (a file in "turns/" lets one solve through); one
// solver turn, the result cache off, so each step is decided by the test.
import { test, before, after, beforeEach, afterEach, describe } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchChromium } from './lib/chromium.mjs';
import { startGatedDemo } from './lib/demoServer.mjs';
import * as calc from './lib/calculatorPage.mjs';

const demoDir = process.env.ORV_DEMO_DIR ||
  join(process.env.ORV_BINARY_DIR || join(process.cwd(), 'build'), 'demo');
const kGrey = 'rgb(128, 128, 128)';
const kLost = 'Your session had ended (the server may have been restarted); your inputs were restored.';

let server;
let browser;
let context;
let page;
let navigations;
const giveTurn = () => server.giveTurn();

before(async () => {
  server = await startGatedDemo(demoDir);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

beforeEach(async () => {
  context = await browser.newContext();
  page = await context.newPage();
  page.on('dialog', (d) => d.dismiss());
  await calc.openCalculator(page, server.url);
  // From here on: every navigation of the page, every load event of its document, and
  // every picture address set while the new picture was not yet drawn.
  navigations = 0;
  page.on('framenavigated', (f) => { if (f === page.mainFrame()) navigations += 1; });
  await page.evaluate(() => {
    window.sameDocument = true;
    window.loadEvents = 0;
    window.addEventListener('load', () => { window.loadEvents += 1; });
    window.blankPictures = [];
    new MutationObserver((changes) => {
      for (const c of changes) {
        const img = c.target;
        if (c.attributeName === 'src' && img.tagName === 'IMG' && !(img.complete && img.naturalWidth > 0))
          window.blankPictures.push(img.getAttribute('src'));
      }
    }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['src'] });
  });
});

afterEach(async () => {
  await context?.close();
});

const samePage = async () => {
  assert.equal(navigations, 0, 'no navigation');
  assert.deepEqual(await page.evaluate(() => [window.sameDocument, window.loadEvents]), [true, 0],
    'the same document, no load event');
};

const pictures = () => page.$$eval('img', (is) => is.map((i) => ({
  src: i.getAttribute('src'), drawn: i.complete && i.naturalWidth > 0 })));

async function typeFlow(value) {
  await page.fill('#TIWEDIT1', String(value));
  await page.press('#TIWEDIT1', 'Tab');
  await calc.settled(page);
}

async function solve() {
  giveTurn();
  await calc.submitBy(page, '#SOLVEBUTTON');
}

describe('Solve in the background', () => {
  test('updates outputs, their colours, the status box and both plots in place', async () => {
    // A short window, scrolled so that Solve sits at its top: the scroll position and
    // the focus on Solve must stay.
    await page.setViewportSize({ width: 900, height: 260 });
    assert.equal(await calc.visible(page, '#REPORTBUTTON'), false, 'no report before a result');
    await solve();
    await samePage();
    assert.equal((await calc.outputNextTo(page, 'Flow velocity')).text, '2.12 [m/s]');
    assert.ok(await calc.visible(page, '#REPORTBUTTON'), 'the first result brings the Report control');
    await typeFlow(61);
    const before = await pictures();
    const velocityBefore = await calc.outputNextTo(page, 'Flow velocity');
    assert.equal(velocityBefore.color, kGrey, 'the changed input greyed the outputs');
    await page.evaluate(() => window.scrollTo(0, document.getElementById('SOLVEBUTTON').getBoundingClientRect().top +
      window.scrollY - 10));
    const scrolled = await page.evaluate(() => window.scrollY);
    assert.ok(scrolled > 0, 'the page scrolls in a short window');
    const answer = page.waitForResponse((r) => r.url().includes('SOLVEBUTTON.DoOnAsyncSubmit'));
    const pictureRequests = [];
    const onRequest = (r) => { if (r.resourceType() === 'image') pictureRequests.push(r.url()); };
    page.on('request', onRequest);
    await solve();
    page.off('request', onRequest);
    const xml = await (await answer).text();
    assert.match(xml, /^<\?xml[^>]*\?>\s*<response>/, 'the answer is the XML update');
    await samePage();
    assert.equal(await calc.statusText(page), '');
    const velocity = await calc.outputNextTo(page, 'Flow velocity');
    assert.equal(velocity.text, '2.16 [m/s]');
    assert.notEqual(velocity.color, kGrey, 'a numeric result gets its colour back');
    assert.notEqual((await calc.outputNextTo(page, 'Pump total head')).text, '');
    const after = await pictures();
    const changed = after.filter((p, i) => p.src !== before[i].src);
    assert.equal(changed.length, 2, 'both plots have new pictures: ' + JSON.stringify({ before, after }));
    assert.ok(changed.every((p) => p.src.startsWith('data:image/gif;base64,')), 'the new plots came inside the answer');
    assert.deepEqual(pictureRequests, [], 'no picture file was asked for');
    assert.ok(after.every((p) => p.drawn), 'every picture is drawn');
    assert.deepEqual(await page.evaluate(() => window.blankPictures), [], 'no picture was shown before it had loaded');
    assert.equal(await page.evaluate(() => window.scrollY), scrolled, 'the scroll position stays');
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'SOLVEBUTTON',
      'the focus stays on Solve');

    // The next Solve gets pictures of its own again.
    await typeFlow(60);
    await solve();
    await samePage();
    assert.equal((await calc.outputNextTo(page, 'Flow velocity')).text, '2.12 [m/s]');
    const third = await pictures();
    assert.equal(third.filter((p, i) => p.src !== after[i].src).length, 2, 'both plots changed again');
  });

  test('locks the page while the solver runs; Cancel on the lock layer ends it', async () => {
    await solve();
    await typeFlow(62);
    assert.equal(await page.evaluate(() => IsLocked()), false);
    // No turn: the solve waits at the gate while the page is locked.
    await page.click('#SOLVEBUTTON');
    await page.waitForFunction(() => IsLocked() && document.getElementById('IWLocker').style.display === 'block');
    await page.waitForFunction(() => {
      const box = document.getElementById('IWLockerSolver');
      return box && box.style.display === 'block' &&
        /^Solving\.\.\. \d+ s$/.test(document.getElementById('IWLockerSolverText').textContent);
    });
    // A click on the page while locked reaches the lock layer, not Solve.
    const onTop = await page.evaluate(() => {
      const r = document.getElementById('SOLVEBUTTON').getBoundingClientRect();
      return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2).id;
    });
    assert.equal(onTop, 'IWLocker');
    await page.click('#IWLockerSolverCancel');
    await calc.submittedInBackground(page);
    await samePage();
    assert.equal(await calc.statusText(page), 'Cancelled.');
    assert.equal((await calc.outputNextTo(page, 'Flow velocity')).color, kGrey, 'the outputs stand for no input');
    assert.equal(await page.evaluate(() => document.getElementById('IWLocker').style.display), 'none');
    // The page goes on: the next Solve goes through.
    await solve();
    assert.equal(await calc.statusText(page), '');
    assert.notEqual((await calc.outputNextTo(page, 'Flow velocity')).color, kGrey);
  });

  test('a refused input: its message in the status box and the focus on that input', async () => {
    await page.fill('#TIWEDIT1', '99999');
    await calc.submitBy(page, '#SOLVEBUTTON');  // no solver runs: no turn is given
    await samePage();
    assert.equal(await calc.statusText(page), 'The value entered for Q must be less than 5000.0');
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'TIWEDIT1');
    await page.fill('#TIWEDIT1', 'abc');
    await calc.submitBy(page, '#SOLVEBUTTON');
    assert.equal(await calc.statusText(page), 'Illegal input for Q = abc');
    await samePage();
  });

  test('a solver error: "Error: " and the solver\'s message, the outputs kept', async () => {
    await solve();
    const velocity = await calc.outputNextTo(page, 'Flow velocity');
    await page.fill('#TIWEDIT1', '4000');
    await solve();
    await samePage();
    assert.equal(await calc.statusText(page),
      'Error: v = 141.47 m/s is out of its range -infinity to 10.00 m/s (PUMP.EQN line 76)');
    assert.equal((await calc.outputNextTo(page, 'Flow velocity')).text, velocity.text);
  });

  test('a session that is gone: the page submits in full and the new session solves its inputs', async () => {
    await page.fill('#TIWEDIT1', '45');
    await page.fill('#TIWEDIT2', '80');
    // The change of each field reaches the old session before the server goes, so that
    // only the Solve meets the new server (a change sent after the restart would bring
    // the new page itself, and the Solve would then run in its session).
    await page.$eval('#TIWEDIT2', (e) => e.blur());
    await calc.settled(page);
    await server.restart();
    giveTurn();
    await calc.submitBy(page, '#SOLVEBUTTON');
    assert.equal(await page.evaluate(() => window.sameDocument), undefined, 'a new page');
    assert.equal(await calc.statusText(page), kLost);
    assert.equal(await page.inputValue('#TIWEDIT1'), '45');
    assert.equal(await page.inputValue('#TIWEDIT2'), '80');
    assert.notEqual((await calc.outputNextTo(page, 'Flow velocity')).color, kGrey, 'solved');
  });

  test('Load of a saved set: the list opens and the inputs come back in place', async () => {
    await page.fill('#TIWEDIT1', '42');
    await calc.submitBy(page, '#SAVEBUTTON');  // Save still submits the page in full
    const name = 'bg' + Date.now();
    await page.fill('#SAVEEDIT', name);
    await calc.submitBy(page, '#SAVEBUTTON');
    await page.evaluate(() => { window.sameDocument = true; });
    navigations = 0;
    await page.fill('#TIWEDIT1', '70');
    await calc.submitBy(page, '#LOADBUTTON');
    assert.ok(await calc.visible(page, '#LOADFILESBOX'), 'the list of sets opens');
    const option = await page.$$eval('#LOADFILESBOX option', (os, n) =>
      os.find((o) => o.textContent.trim().startsWith(n))?.value, name);
    assert.ok(option !== undefined, 'the saved set is offered');
    await page.selectOption('#LOADFILESBOX', option);
    await calc.settled(page);
    await calc.submitBy(page, '#LOADBUTTON');
    assert.equal(await page.inputValue('#TIWEDIT1'), '42');
    assert.equal(navigations, 0, 'no navigation');
    assert.equal(await page.evaluate(() => window.sameDocument), true);
  });
});
