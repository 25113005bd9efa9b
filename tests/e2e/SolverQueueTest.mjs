// The solver's turns in the browser: the staged demo with one turn ("[SOLVER]
// MaxConcurrent=1", the result cache off) and its solver behind a gate that the test opens (a file in
// "turns/" lets one solve through), so each step is decided by the test. While a solve
// waits or runs, the page's lock layer shows "Waiting for the solver (N ahead)" or
// "Solving... N s" with a Cancel link; Cancel takes a waiting solve out of the line or
// ends a running solver, and the new page says "Cancelled." with the outputs greyed.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium } from './lib/chromium.mjs';
import { startGatedDemo } from './lib/demoServer.mjs';
import * as calc from './lib/calculatorPage.mjs';

const demoDir = process.env.ORV_DEMO_DIR ||
  join(process.env.ORV_BINARY_DIR || join(process.cwd(), 'build'), 'demo');
const kGrey = 'rgb(128, 128, 128)';

let server;
let browser;
const giveTurn = () => server.giveTurn();

before(async () => {
  server = await startGatedDemo(demoDir);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// A visitor of its own (a browser context: its own session) on the calculator page.
//
// While a submit waits for its answer the old page keeps running its scripts, but the
// test driver cannot evaluate anything in it (it counts the page as navigating). So the
// page reports what its lock layer shows through the console: an observer installed
// before the page's own scripts writes the solver box's state on every change, and the
// Cancel link is clicked with the mouse at the place the box reported.
async function visitor() {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on('dialog', (d) => d.dismiss());
  await page.addInitScript(() => {
    new MutationObserver(() => {
      const box = document.getElementById('IWLockerSolver');
      const link = document.getElementById('IWLockerSolverCancel');
      if (!box || !link) return;
      const r = link.getBoundingClientRect();
      console.log('IWLockerSolver ' + JSON.stringify({
        shown: box.style.display !== 'none' && document.getElementById('IWLocker').style.display !== 'none',
        text: document.getElementById('IWLockerSolverText').textContent,
        link: link.textContent, linkShown: link.style.display !== 'none',
        x: r.left + r.width / 2, y: r.top + r.height / 2 }));
    }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
  page.lockerStates = [];
  page.lockerWaiters = [];
  page.on('console', (m) => {
    const text = m.text();
    if (!text.startsWith('IWLockerSolver ')) return;
    const state = JSON.parse(text.substring(15));
    page.lockerStates.push(state);
    page.lockerWaiters = page.lockerWaiters.filter((w) => !w(state));
  });
  await calc.openCalculator(page, server.url);
  return page;
}

// The lock layer's state once it shows a text matching `pattern` (bounded).
function lockText(page, pattern) {
  const seen = page.lockerStates.find((s) => s.shown && pattern.test(s.text));
  if (seen) return Promise.resolve(seen);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the lock layer never showed ${pattern}; it showed ` +
      JSON.stringify(page.lockerStates.map((s) => s.text)))), 20000);
    page.lockerWaiters.push((s) => {
      if (!s.shown || !pattern.test(s.text)) return false;
      clearTimeout(timer);
      resolve(s);
      return true;
    });
  });
}

// Clicks the lock layer's Cancel link where the page reported it.
async function clickCancel(page, state) {
  assert.equal(state.link, 'Cancel');
  assert.ok(state.linkShown);
  await page.mouse.click(state.x, state.y);
}

// The colour of each numeric output of the demo.
async function outputColours(page) {
  const colours = [];
  for (const label of ['Flow velocity', 'Pump total head', 'Shaft power'])
    colours.push((await calc.outputNextTo(page, label)).color);
  return colours;
}

// Clicks Solve without waiting; resolves once the page has taken the answer (in place).
function pressSolve(page) {
  page.lockerStates = [];
  const done = page.click('#SOLVEBUTTON', { noWaitAfter: true }).then(() => calc.submittedInBackground(page));
  // Awaited by the test; a test that fails before that reports its own failure.
  done.catch(() => {});
  return done;
}

describe('the solver queue on the lock layer', () => {
  test('places, Solving..., and Cancel while waiting and while running', async () => {
    const a = await visitor();
    const b = await visitor();
    try {
      // A first solve each that goes through, so the outputs show results in their
      // colours.
      for (const p of [a, b]) {
        giveTurn();
        await pressSolve(p);
        assert.equal(await calc.statusText(p), '');
        assert.ok((await outputColours(p)).every((c) => c !== kGrey));
      }

      const solvingA = pressSolve(a);
      assert.match((await lockText(a, /^Solving/)).text, /^Solving\.\.\. \d+ s$/);
      const solvingB = pressSolve(b);
      const waiting = await lockText(b, /ahead/);
      assert.equal(waiting.text, 'Waiting for the solver (1 ahead)');

      // Cancel while waiting: the new page says so, with the outputs greyed.
      await clickCancel(b, waiting);
      await solvingB;
      assert.equal(await calc.statusText(b), 'Cancelled.');
      assert.ok((await outputColours(b)).every((c) => c === kGrey));

      // Cancel while running, once the seconds have counted up.
      const running = await lockText(a, /^Solving\.\.\. [1-9]\d* s$/);
      await clickCancel(a, running);
      await solvingA;
      assert.equal(await calc.statusText(a), 'Cancelled.');
      assert.ok((await outputColours(a)).every((c) => c === kGrey), 'outputs greyed');
      assert.equal(readdirSync(join(server.dir, 'turns')).length, 0);

      // The next solve runs as ever, and the layer has nothing to say about it.
      giveTurn();
      const started = Date.now();
      await pressSolve(b);
      assert.equal(await calc.statusText(b), '');
      assert.ok((await outputColours(b)).every((c) => c !== kGrey));
      // The layer's first look comes after half a second: a solve answered sooner (the
      // usual case, unless the machine is very busy) never showed anything.
      if (Date.now() - started < 400) assert.deepEqual(b.lockerStates.filter((st) => st.shown), []);
    } finally {
      await a.context().close();
      await b.context().close();
    }
  });
});
