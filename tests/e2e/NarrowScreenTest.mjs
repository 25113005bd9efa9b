// The calculator on a phone (390 x 844 at scale 3, a mobile browser) and in a wide
// window, driven by headless Chromium against the staged demo: on the phone the title
// screen and the calculator fit the width in one column (nothing scrolls sideways, no
// two controls lie over one another, every field and button lies inside the window and
// has text a phone does not zoom into) and work as they do in the wide page: fill,
// Solve, results; greying on change, the status box, the lock while the solver works,
// Save and Load, the Link. A wide window still shows every control where the layout
// puts it. One browser for the whole suite.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium } from './lib/chromium.mjs';
import { DemoServer, gateSolver } from './lib/demoServer.mjs';
import * as calc from './lib/calculatorPage.mjs';
import { kDesktop, kPhone, inView, layoutFaults, solve as narrowSolve, waitForResults } from './lib/narrowScreen.mjs';

const demoDir = process.env.ORV_DEMO_DIR ||
  join(process.env.ORV_BINARY_DIR || join(process.cwd(), 'build'), 'demo');
const artifactsDir = join(process.env.ORV_BINARY_DIR || join(process.cwd(), 'build'), 'test-artifacts');
const kGrey = 'rgb(128, 128, 128)';

let server;
let browser;

before(async () => {
  // The solver waits for a turn (a file in turns/), so that the page can be looked at
  // while a solve is under way.
  server = await DemoServer.start(demoDir, { prepare: gateSolver });
  browser = await launchChromium();
  mkdirSync(artifactsDir, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

let turns = 0;
const allowSolve = () => writeFileSync(join(server.dir, 'turns', `t${++turns}`), '');

// A fresh visitor with the given screen.
async function visitor(screen) {
  const context = await browser.newContext(screen);
  const page = await context.newPage();
  page.on('dialog', (d) => d.dismiss());
  return { context, page };
}

// Solve with a turn for the solver.
async function solve(p) {
  allowSolve();
  await narrowSolve(p, { tap: true });
}

describe('the calculator on a phone', () => {
  test('the title screen fits: every line and Continue inside the width, nothing over another', async () => {
    const { context, page } = await visitor(kPhone);
    try {
      await calc.openTitle(page, server.startUrl());
      assert.deepEqual(await layoutFaults(page), []);
      for (const id of ['#HEADER1', '#HEADER2', '#HEADER3', '#HEADER4', '#IWCONTINUEB'])
        assert.ok(await inView(page, id), id + ' is in view');
      await page.screenshot({ path: join(artifactsDir, 'phone_title.png') });
    } finally {
      await context.close();
    }
  });

  test('the calculator is one column that can be used: fill, Solve, results', async () => {
    const { context, page } = await visitor(kPhone);
    try {
      await calc.openCalculator(page, server.startUrl());
      assert.deepEqual(await layoutFaults(page), []);
      // One column in reading order: each caption comes before its field, and the
      // inputs before the results.
      const tops = await page.evaluate(() => Object.fromEntries(['TIWEDIT1', 'TIWEDIT2', 'SOLVEBUTTON']
        .map((id) => [id, document.getElementById(id).getBoundingClientRect().top + scrollY])));
      assert.ok(tops.TIWEDIT1 < tops.TIWEDIT2, 'Q above D');
      // Solve stays in view wherever the page stands.
      await page.evaluate(() => window.scrollTo(0, 0));
      assert.ok(await inView(page, '#SOLVEBUTTON'), 'Solve is in view at the top of the page');

      await page.tap('#TIWEDIT1');
      await page.fill('#TIWEDIT1', '80');
      await solve(page);
      assert.equal(await calc.statusText(page), '');
      assert.equal((await calc.outputNextTo(page, 'Flow velocity')).text, '2.83 [m/s]');
      const loaded = await page.$$eval('img', (imgs) => imgs.every((i) => i.complete && i.naturalWidth > 0));
      assert.ok(loaded, 'every picture loads');
      // Pictures and plots keep their proportions and fit the width.
      const pictures = await page.$$eval('img[id]', (imgs) => imgs.map((i) => {
        const r = i.getBoundingClientRect();
        return { id: i.id, width: r.width, ratio: r.width / r.height, natural: i.naturalWidth / i.naturalHeight };
      }));
      for (const pic of pictures) {
        assert.ok(pic.width <= 390, `${pic.id} fits`);
        assert.ok(Math.abs(pic.ratio - pic.natural) < 0.02 * pic.natural, `${pic.id} keeps its proportions`);
      }
      assert.deepEqual(await layoutFaults(page), [], 'with the results shown');
      await page.screenshot({ path: join(artifactsDir, 'phone_calculator.png'), fullPage: true });
    } finally {
      await context.close();
    }
  });

  test('greying, the status box and the lock while the solver works behave as on the wide page', async () => {
    const { context, page } = await visitor(kPhone);
    try {
      await calc.openCalculator(page, server.startUrl());
      await solve(page);
      const callback = page.waitForResponse((r) => r.url().includes('callback=TIWEDIT1.DoOnAsyncChange'));
      await page.fill('#TIWEDIT1', '75');
      await page.press('#TIWEDIT1', 'Tab');
      await callback;
      await calc.settled(page);
      assert.equal((await calc.outputNextTo(page, 'Flow velocity')).color, kGrey, 'results grey on change');

      // While the solver waits for its turn the lock covers the window and says so. The
      // page is leaving for the answer meanwhile: it reports the lock's boxes itself.
      const lockSeen = new Promise((resolve) => page.on('console', (m) => {
        if (m.text().startsWith('lock ')) resolve(JSON.parse(m.text().substring(5)));
      }));
      await page.evaluate(() => {
        const observer = new MutationObserver(() => {
          const box = document.getElementById('IWLockerSolver');
          if (!box || box.style.display === 'none') return;
          const box4 = (e) => {
            const r = e.getBoundingClientRect();
            return [r.left, r.top, r.right, r.bottom];
          };
          observer.disconnect();
          console.log('lock ' + JSON.stringify({ lock: box4(document.getElementById('IWLocker')),
            progress: box4(box) }));
        });
        observer.observe(document.body, { subtree: true, childList: true, attributes: true });
        window.scrollTo(0, document.documentElement.scrollHeight);
      });
      await page.tap('#SOLVEBUTTON');
      const { lock, progress } = await lockSeen;
      assert.deepEqual(lock, [0, 0, 390, 844], 'the lock covers the window');
      assert.ok(progress[0] >= 0 && progress[1] >= 0 && progress[2] <= 390 && progress[3] <= 844,
        'the progress is in view: ' + progress);
      allowSolve();
      await waitForResults(page);
      assert.notEqual((await calc.outputNextTo(page, 'Flow velocity')).color, kGrey);

      // A value out of range: the message is in view, over nothing else.
      await page.fill('#TIWEDIT1', '99999');
      await solve(page);
      assert.equal(await calc.statusText(page), 'The value entered for Q must be less than 5000.0');
      await page.evaluate(() => window.scrollTo(0, 0));
      assert.ok(await inView(page, '#STATUS'), 'the status box is in view');
      assert.deepEqual(await layoutFaults(page), []);
    } finally {
      await context.close();
    }
  });

  test('Save, Load and Link work from the phone', async () => {
    const { context, page } = await visitor(kPhone);
    try {
      await calc.openCalculator(page, server.startUrl());
      await page.fill('#TIWEDIT1', '42');
      await calc.submitBy(page, '#SAVEBUTTON');  // first click: the name field opens
      assert.ok(await inView(page, '#SAVEEDIT'), 'the name field is in view');
      assert.deepEqual(await layoutFaults(page), []);
      const name = 'phone' + Date.now();
      await page.fill('#SAVEEDIT', name);
      await calc.submitBy(page, '#SAVEBUTTON');  // second click: saved
      assert.ok(!(await calc.statusText(page)).startsWith('Error'), await calc.statusText(page));

      await page.fill('#TIWEDIT1', '50');
      await calc.submitBy(page, '#LOADBUTTON');  // first click: the list of sets opens
      assert.ok(await inView(page, '#LOADFILESBOX'), 'the list of sets is in view');
      const option = await page.$$eval('#LOADFILESBOX option', (os, n) =>
        os.find((o) => o.textContent.trim().startsWith(n))?.value, name);
      assert.ok(option !== undefined, 'the saved set is offered');
      await page.selectOption('#LOADFILESBOX', option);
      await calc.settled(page);
      await calc.submitBy(page, '#LOADBUTTON');  // second click: loaded
      assert.equal(await page.inputValue('#TIWEDIT1'), '42');

      await page.tap('#LINKBUTTON');
      await page.waitForFunction(() => document.getElementById('LINKEDIT').value.includes('Q=42'));
      await calc.settled(page);
      assert.deepEqual(await layoutFaults(page), [], 'with the link shown');
    } finally {
      await context.close();
    }
  });
});

describe('the calculator in a wide window', () => {
  test('every control stays where the layout puts it', async () => {
    const { context, page } = await visitor(kDesktop);
    try {
      await calc.openCalculator(page, server.startUrl());
      const placed = await page.evaluate(() => {
        const out = [];
        for (const e of document.querySelectorAll('body [id][class*="CSS"]')) {
          const s = getComputedStyle(e);
          if (s.position !== 'absolute') out.push(`${e.id} is ${s.position}`);
        }
        return out;
      });
      assert.deepEqual(placed, []);
      const input = await page.$eval('#TIWEDIT1', (e) => [e.getBoundingClientRect().left, e.getBoundingClientRect().top]);
      assert.deepEqual(input, [236, 58], 'Q where the layout puts it');
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 1280);
    } finally {
      await context.close();
    }
  });
});
