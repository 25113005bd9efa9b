// The calculator page as a screen reader and a keyboard meet it: axe-core finds no
// critical or serious violation after Continue, after a Solve and after a refused input
// (the status box's colours, fixed by the page, are the one known contrast exception);
// Chromium's accessibility tree names every input "caption, units"; Tab from the top
// walks the inputs in reading order, Enter on Solve solves and the focus comes back to
// the input the visitor changed. One browser, one page, reused by every step.
//
// ORV_AXE_REPORT=1 only prints the violations of the three states (for comparing
// builds: ORV_DEMO_DIR names the staged demo).
import { test, before, after, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { launchChromium } from './lib/chromium.mjs';
import { DemoServer } from './lib/demoServer.mjs';
import * as calc from './lib/calculatorPage.mjs';

const demoDir = process.env.ORV_DEMO_DIR ||
  join(process.env.ORV_BINARY_DIR || join(process.cwd(), 'build'), 'demo');
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const reportOnly = process.env.ORV_AXE_REPORT === '1';

// What the demo's inputs are called, in reading order.
const kInputNames = [
  'Flow rate, m³/h', 'Pipe inner diameter, mm', 'Pipe length, m', 'Static lift, m',
  'Sum of loss coefficients K', 'Suction line length, m', 'Suction level above pump, m',
  'Site altitude, m', 'Pump efficiency, %', 'NPSH required, m', 'Fluid', 'Pipe, mm',
  'Pipe friction only (no fittings, valves, exit)', 'Motor efficiency class (11 kW, 4-pole)',
];

let server;
let browser;
let context;
let page;
const counts = {};

before(async () => {
  server = await DemoServer.start(demoDir);
  browser = await launchChromium();
});

// Each test is a new visitor (a context of its own, without the session cookie).
beforeEach(async () => {
  context = await browser.newContext();
  page = await context.newPage();
  page.on('dialog', (d) => d.dismiss());
});

afterEach(async () => {
  await context?.close();
});

after(async () => {
  if (Object.keys(counts).length) console.log('axe violations:', JSON.stringify(counts, null, 1));
  await browser?.close();
  await server?.stop();
});

// Runs axe-core on the page; returns the violations.
async function axe(state) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ content: axeSource });
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
    .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')) })));
  const byImpact = {};
  for (const v of violations) byImpact[v.impact] = (byImpact[v.impact] || 0) + v.nodes.length;
  counts[state] = { nodes: byImpact, rules: violations.map((v) => `${v.id}×${v.nodes.length}`) };
  return violations;
}

// The violations that count: critical and serious, except the status box's contrast.
function blocking(violations) {
  return violations.filter((v) => (v.impact === 'critical' || v.impact === 'serious') &&
    !(v.id === 'color-contrast' && v.nodes.every((n) => n.startsWith('#STATUS'))));
}

// Solve answers in place (a background request) or with a new page, as the button says.
async function solveBy(selector) {
  await calc.submitBy(page, selector);
}

test('axe-core: no critical or serious violation after Continue, a Solve and a refused input', async () => {
  await calc.openCalculator(page, server.url);
  const afterContinue = await axe('after Continue');
  await solveBy('#SOLVEBUTTON');
  assert.match(await calc.statusText(page), /^$|./);
  const afterSolve = await axe('after Solve');
  await page.fill('#TIWEDIT1', 'abc');
  await solveBy('#SOLVEBUTTON');
  assert.match(await calc.statusText(page), /Illegal input for Q = abc/);
  const afterRefusal = await axe('after a refused input');
  if (reportOnly) return;
  // The status box is a live region; a refusal makes it an alert, whether the Solve is
  // answered in place (the demo's) or with a new page, and the next Solve makes it news
  // again.
  assert.ok(await calc.submitsInBackground(page, '#SOLVEBUTTON'), 'the refusal came in place');
  assert.equal(await page.getAttribute('#STATUS', 'role'), 'alert');
  assert.deepEqual(blocking(afterContinue), [], 'after Continue');
  assert.deepEqual(blocking(afterSolve), [], 'after Solve');
  assert.deepEqual(blocking(afterRefusal), [], 'after a refused input');
  await page.fill('#TIWEDIT1', '60');
  await solveBy('#SOLVEBUTTON');
  assert.equal(await page.getAttribute('#STATUS', 'role'), 'status');
});

test('the accessibility tree names every input "caption, units"', { skip: reportOnly }, async () => {
  await calc.openCalculator(page, server.url);
  const cdp = await context.newCDPSession(page);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  const roles = new Set(['textbox', 'combobox', 'ComboBoxSelect', 'checkbox', 'radiogroup']);
  const named = new Set(nodes.filter((n) => !n.ignored && roles.has(n.role?.value))
    .map((n) => n.name?.value ?? ''));
  for (const name of kInputNames) assert.ok(named.has(name), `${name} in ${JSON.stringify([...named])}`);
  // Every field has a name; besides the inputs: the memo (its first line) and the link box.
  assert.equal(named.size, kInputNames.length + 2, JSON.stringify([...named]));
  const groups = nodes.filter((n) => !n.ignored && n.role?.value === 'group').map((n) => n.name?.value);
  assert.ok(groups.includes('Inputs') && groups.includes('Results'), JSON.stringify(groups));
  const images = nodes.filter((n) => !n.ignored && n.role?.value === 'image').map((n) => n.name?.value);
  assert.ok(images.includes('Plot 1') && images.includes('Plot 2'), JSON.stringify(images));
});

test('keyboard only: Tab walks the inputs in reading order, Enter on Solve solves, the focus comes back',
  { skip: reportOnly }, async () => {
    await calc.openCalculator(page, server.url);
    // From the top: each Tab moves on; on the pipe length the visitor types a new value.
    const seen = [];
    for (let i = 0; i < 40; ++i) {
      await page.keyboard.press('Tab');
      const id = await page.evaluate(() => document.activeElement?.id || '');
      seen.push(id);
      if (id === 'TIWEDIT3') {
        await page.keyboard.press('Control+A');
        await page.keyboard.type('300');
      }
      if (id === 'SOLVEBUTTON') break;
    }
    const fields = seen.filter((id) => /^TIW(EDIT|COMBOBOX|CHECKBOX|RADIOGROUP)/.test(id));
    assert.deepEqual(fields, ['TIWEDIT1', 'TIWEDIT2', 'TIWEDIT3', 'TIWEDIT4', 'TIWEDIT5', 'TIWEDIT6',
      'TIWEDIT7', 'TIWEDIT8', 'TIWEDIT9', 'TIWEDIT10', 'TIWCOMBOBOX1', 'TIWCOMBOBOX2',
      'TIWCHECKBOX1_CHECKBOX', 'TIWRADIOGROUP1_INPUT_1'], seen.join(' '));
    assert.equal(seen[0], 'TIWEDIT1', 'the first Tab lands on the first input');
    assert.equal(seen.at(-1), 'SOLVEBUTTON', seen.join(' '));

    // Solve answers in place: the document stays, and so does the focus, on Solve.
    assert.ok(await calc.submitsInBackground(page, '#SOLVEBUTTON'));
    await page.evaluate(() => { window.sameDocument = true; });
    await page.keyboard.press('Enter');
    await calc.submittedInBackground(page);
    assert.equal(await page.evaluate(() => window.sameDocument), true, 'no page load');
    assert.equal(await page.inputValue('#TIWEDIT3'), '300');
    assert.ok((await calc.outputTexts(page)).some((t) => /\d/.test(t)), 'the solve filled the outputs');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'SOLVEBUTTON');

    // A submit that brings a new page (Save opens its name field) gives the focus back to
    // the field the visitor changed last, since a button had it.
    await page.focus('#TIWEDIT3');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('310');
    await page.focus('#SAVEBUTTON');
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    await calc.settled(page);
    assert.equal(await page.inputValue('#TIWEDIT3'), '310');
    await page.waitForFunction(() => document.activeElement?.id === 'TIWEDIT3', null, { timeout: 5000 });
  });
