// A visitor never loses the inputs of an open page and always reads what happened, in a
// real browser against the real server: a page whose session expired, or whose server
// was restarted under it, solves its inputs in a new session when Solve is pressed and
// says so; a link opened in a browser that has a session applies its inputs; two
// servers on two ports of one host keep a session each in one browser; and a status
// message of four refused inputs stays inside its box, clear of every other control.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchChromium } from './lib/chromium.mjs';
import { DemoServer } from './lib/demoServer.mjs';
import * as calc from './lib/calculatorPage.mjs';

const sourceDir = process.env.ORV_SOURCE_DIR || process.cwd();
const binaryDir = process.env.ORV_BINARY_DIR || join(sourceDir, 'build');
const demoDir = process.env.ORV_DEMO_DIR || join(binaryDir, 'demo');
const demoExe = process.env.ORV_DEMO_EXE || 'ORVWS';
const artifacts = join(binaryDir, 'test-artifacts');

const kGrey = 'rgb(128, 128, 128)';
const kExpired = 'Your session had expired; your inputs were restored.';
const kEndsSoon = 'Your session ends soon for lack of activity. Your inputs stay on this page; Solve ' +
  'brings them into a new session.';
const kLost = 'Your session had ended (the server may have been restarted); your inputs were restored.';

let browser;

before(async () => {
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
});

// The session cookie of `server` in `context`: name and session ID.
async function sessionOf(context, server) {
  const cookie = (await context.cookies()).find((c) => c.name === `IW_ORVWS_${server.port}`);
  return cookie ? cookie.value.split('_')[0] : undefined;
}

// A calculator page of `server` in `context` with Q and D typed in (each change has
// reached the server).
async function typedCalculator(context, server, q, d) {
  const page = await context.newPage();
  page.on('dialog', (dialog) => dialog.dismiss());
  await calc.openCalculator(page, server.url);
  await page.fill('#TIWEDIT1', q);
  await page.fill('#TIWEDIT2', d);
  await page.press('#TIWEDIT2', 'Tab');
  await calc.settled(page);
  return page;
}

// The page shows Q and D and the results of a solve of them.
async function assertSolved(page, q, d) {
  assert.equal(await page.inputValue('#TIWEDIT1'), q);
  assert.equal(await page.inputValue('#TIWEDIT2'), d);
  const velocity = await calc.outputNextTo(page, 'Flow velocity');
  assert.ok(velocity && /\d/.test(velocity.text), 'a flow velocity is shown');
  assert.notEqual(velocity.color, kGrey, 'the results belong to the inputs');
}

describe('a page whose session is gone', () => {
  let server;
  before(async () => {
    // Sessions end after one minute without a request.
    server = await DemoServer.start(demoDir, { executable: demoExe, ini: '[SESSIONS]\r\nTimeoutMinutes=1\r\n' });
  });
  after(async () => {
    await server?.stop();
  });

  test('expired: Solve solves the typed inputs in a new session and says so', async () => {
    const context = await browser.newContext();
    try {
      // Q is typed; D is typed and still in its field when Solve is pressed, so its
      // change request goes first and finds the session gone as well.
      const page = await context.newPage();
      page.on('dialog', (dialog) => dialog.dismiss());
      await calc.openCalculator(page, server.url);
      await page.fill('#TIWEDIT1', '45');
      await page.press('#TIWEDIT1', 'Tab');
      await calc.settled(page);
      await page.fill('#TIWEDIT2', '80');
      const before = await sessionOf(context, server);
      // The server's clock decides; nothing the test could send would leave the session
      // alone, so it waits the time-out out. Half-way (the time-out is shorter than two
      // minutes) the page warns, since an input was changed.
      await sleep(40_000);
      assert.equal(await calc.statusText(page), kEndsSoon);
      await sleep(22_000);
      await calc.submitBy(page, '#SOLVEBUTTON');
      assert.equal(await calc.statusText(page), kExpired);
      await assertSolved(page, '45', '80');
      const after = await sessionOf(context, server);
      assert.ok(after && after !== before, 'a new session with its own ID');
      // The new session goes on as any other.
      await page.fill('#TIWEDIT1', '50');
      await calc.submitBy(page, '#SOLVEBUTTON');
      assert.equal(await calc.statusText(page), '');
      await assertSolved(page, '50', '80');
      assert.equal(await sessionOf(context, server), after);
    } finally {
      await context.close();
    }
  });

  test('the server restarted under the page: Solve solves the inputs and says so', async () => {
    const context = await browser.newContext();
    try {
      const page = await typedCalculator(context, server, '45', '80');
      await server.restart();
      await calc.submitBy(page, '#SOLVEBUTTON');
      assert.equal(await calc.statusText(page), kLost);
      await assertSolved(page, '45', '80');
    } finally {
      await context.close();
    }
  });

  test('a refused value is named, the others are restored, and nothing is solved', async () => {
    const context = await browser.newContext();
    try {
      const page = await typedCalculator(context, server, 'abc', '80');
      await server.restart();
      await calc.submitBy(page, '#SOLVEBUTTON');
      assert.equal(await calc.statusText(page), `${kLost} Illegal input for Q = abc`);
      assert.equal(await page.inputValue('#TIWEDIT1'), '60', 'Q keeps the layout\'s value');
      assert.equal(await page.inputValue('#TIWEDIT2'), '80');
    } finally {
      await context.close();
    }
  });
});

describe('links and two servers in one browser', () => {
  let first;
  let second;
  before(async () => {
    first = await DemoServer.start(demoDir, { executable: demoExe });
    second = await DemoServer.start(demoDir, { executable: demoExe });
  });
  after(async () => {
    await first?.stop();
    await second?.stop();
  });

  test('a link opened in a browser that has a session applies its inputs', async () => {
    const context = await browser.newContext();
    try {
      const page = await typedCalculator(context, first, '11', '22');
      const before = await sessionOf(context, first);
      await page.goto(`${first.url}?Q=45&D=80&solve=1`);
      await page.waitForSelector('#IWCONTINUEB');
      await calc.settled(page);
      await calc.submitBy(page, '#IWCONTINUEB');
      assert.equal(await calc.statusText(page), '');
      await assertSolved(page, '45', '80');
      assert.notEqual(await sessionOf(context, first), before, 'the link has a session of its own');
    } finally {
      await context.close();
    }
  });

  test('two servers on two ports keep a session each', async () => {
    const context = await browser.newContext();
    try {
      const one = await typedCalculator(context, first, '31', '101');
      const two = await typedCalculator(context, second, '32', '102');
      const sessions = [await sessionOf(context, first), await sessionOf(context, second)];
      assert.ok(sessions[0] && sessions[1], 'a cookie of each server');
      for (const [page, q, d] of [[one, '31', '101'], [two, '32', '102']]) {
        await calc.submitBy(page, '#SOLVEBUTTON');
        assert.equal(await calc.statusText(page), '', 'no session was lost');
        await assertSolved(page, q, d);
      }
      assert.deepEqual([await sessionOf(context, first), await sessionOf(context, second)], sessions);
    } finally {
      await context.close();
    }
  });

  test('four refused inputs: the status box stays clear of every other control', async () => {
    // A window wider than the demo's layout (1,138 px): the page as placed.
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    try {
      const page = await context.newPage();
      await calc.openCalculator(page, `${first.url}?Q=x1&D=x2&L=x3&dz=x4`);
      const message = await calc.statusText(page);
      for (const name of ['Q', 'D', 'L', 'dz'])
        assert.ok(message.includes(`Illegal input for ${name} = x`), message);
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, 'status-four-refused.png'), await page.screenshot());
      // Nothing of the message paints below its box: the band under it looks as it does
      // on the same calculator without a message (another browser, the same window).
      const box = await page.$eval('#STATUS', (e) => {
        const r = e.getBoundingClientRect();
        return { x: r.left, y: r.top, width: r.width, height: r.height };
      });
      const below = { x: 0, y: Math.ceil(box.y + box.height), width: 1000, height: 60 };
      const withMessage = await page.screenshot({ clip: below });
      const cleanContext = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      try {
        const clean = await cleanContext.newPage();
        await calc.openCalculator(clean, first.url);
        assert.equal(await calc.statusText(clean), '');
        assert.ok((await clean.screenshot({ clip: below })).equals(withMessage),
          'the area under the status box looks as it does without a message');
      } finally {
        await cleanContext.close();
      }
      // The box overlaps no other shown control, and its text stays inside it.
      const overlaps = await page.evaluate(() => {
        const status = document.getElementById('STATUS');
        const s = status.getBoundingClientRect();
        const hits = [];
        for (const e of document.querySelectorAll('[id]')) {
          if (e === status || status.contains(e) || e.contains(status)) continue;
          const st = getComputedStyle(e);
          if (st.position !== 'absolute' || st.visibility === 'hidden' || st.display === 'none') continue;
          const r = e.getBoundingClientRect();
          if (r.width === 0 || r.height === 0) continue;
          if (r.left < s.right && s.left < r.right && r.top < s.bottom && s.top < r.bottom) hits.push(e.id);
        }
        const st = getComputedStyle(status);
        return { hits, overflow: st.overflowY, scrolls: status.scrollHeight > status.clientHeight };
      });
      assert.deepEqual(overlaps.hits, []);
      assert.equal(overlaps.overflow, 'auto', 'a longer message scrolls inside the box');
    } finally {
      await context.close();
    }
  });
});
