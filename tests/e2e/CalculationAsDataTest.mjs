// The calculation as data, end to end on the staged pump demo served by the real
// executable: links that fill the inputs (and solve), the Link control, the printable
// report and its PDF, the JSON interface against the page itself, its OpenAPI
// document, concurrent clients, and batch runs of the real executable.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, mkdtempSync, rmSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import SwaggerParser from '@apidevtools/swagger-parser';
import { launchChromium } from './lib/chromium.mjs';
import { DemoServer } from './lib/demoServer.mjs';
import * as calc from './lib/calculatorPage.mjs';

const demoDir = process.env.ORV_DEMO_DIR ||
  join(process.env.ORV_BINARY_DIR || join(process.cwd(), 'build'), 'demo');
const kGrey = 'rgb(128, 128, 128)';
// Every wait of a request has a bound.
const kRequestTimeoutMs = 60000;

let server;
let browser;
let model;

before(async () => {
  server = await DemoServer.start(demoDir, { executable: process.env.ORV_DEMO_EXE || 'ORVWS' });
  browser = await launchChromium();
  model = (await api('GET', 'model')).body;
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function api(method, route, body, headers = {}) {
  const res = await fetch(server.url + 'api/v1/' + route, {
    method,
    headers: body === undefined ? headers : { 'Content-Type': 'application/json', ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(kRequestTimeoutMs),
  });
  const type = res.headers.get('content-type') || '';
  return { status: res.status, headers: res.headers, body: type.startsWith('application/json') ? await res.json() : await res.arrayBuffer() };
}

// The model's inputs by kind, in the layout's order: the n-th number or text input is
// the page's TIWEDITn, the n-th choice its TIWCOMBOBOXn.
function controlOf(name) {
  const inputs = model.inputs;
  const item = inputs.find((i) => i.name === name || i.name === name + '$');
  const kinds = { number: 'edit', text: 'edit', choice: 'combo' };
  const same = inputs.filter((i) => kinds[i.kind] === kinds[item.kind]);
  const n = same.indexOf(item) + 1;
  return { item, selector: kinds[item.kind] === 'edit' ? `#TIWEDIT${n}` : `#TIWCOMBOBOX${n}` };
}

// Sets the page's inputs as a visitor would: typing, choosing, clicking.
async function fillPage(p, inputs) {
  for (const [name, value] of Object.entries(inputs)) {
    if (name === 'CheckBox1') {
      if ((await p.isChecked('#TIWCHECKBOX1_CHECKBOX')) !== (String(value) === '1')) await p.click('#TIWCHECKBOX1_CHECKBOX');
    } else if (name === 'RadioGroup1') {
      await p.click(`#TIWRADIOGROUP1_INPUT_${Number(value) + 1}`);
    } else {
      const { item, selector } = controlOf(name);
      if (item.kind === 'choice') {
        const byIndex = /^\d+$/.test(String(value));
        await p.selectOption(selector, byIndex ? { index: Number(value) } : { label: String(value) });
      } else {
        await p.fill(selector, String(value));
      }
    }
    await calc.settled(p);
  }
}

// What the page shows for the inputs, by the names a link uses.
async function pageInputs(p) {
  const values = {};
  for (const item of model.inputs) {
    if (item.kind === 'checkbox') values[item.name] = (await p.isChecked('#TIWCHECKBOX1_CHECKBOX')) ? '1' : '0';
    else if (item.kind === 'radio') {
      for (let i = 0; i < item.choices.length; ++i)
        if (await p.isChecked(`#TIWRADIOGROUP1_INPUT_${i + 1}`)) values[item.name] = String(i);
    } else {
      const { selector } = controlOf(item.name);
      values[item.name] = item.kind === 'choice'
        ? (await p.$eval(selector, (s) => s.options[s.selectedIndex]?.text ?? '')).replaceAll('\u00a0', ' ')
        : await p.inputValue(selector);
    }
  }
  return values;
}

// The page's text of an API output: the value, and for shown units " [units]".
function pageTextOf(apiOutputs, shownTexts) {
  const names = model.outputs.map((o) => o.name);
  return names.map((n, i) => {
    const o = apiOutputs[n];
    return shownTexts[i] === o.text ? o.text : `${o.text} [${o.units}]`;
  });
}

async function newPage() {
  const context = await browser.newContext();
  const p = await context.newPage();
  p.on('dialog', (d) => d.dismiss());
  return { context, p };
}

// What the page shows beside an item, as the model, a labelled batch run and the
// report give it: the caption, and the units apart.
const kLabelled = [
  { what: 'caption and units', name: 'Q', caption: 'Flow rate', units: 'm³/h', label: 'Flow rate, m³/h' },
  { what: 'caption, no units', name: 'K', caption: 'Sum of loss coefficients K', units: '', label: 'Sum of loss coefficients K' },
  { what: 'a drop-down', name: 'Fluid$', column: 'Fluid', caption: 'Fluid', units: '', label: 'Fluid' },
  { what: 'a check box, its own caption', name: 'CheckBox1', caption: 'Pipe friction only (no fittings, valves, exit)', units: '', label: 'Pipe friction only (no fittings, valves, exit)' },
  { what: 'a radio group', name: 'RadioGroup1', caption: 'Motor efficiency class (11 kW, 4-pole)', units: '', label: 'Motor efficiency class (11 kW, 4-pole)' },
  { what: 'an output', name: 'v', output: true, caption: 'Flow velocity', units: 'm/s', label: 'Flow velocity, m/s' },
  { what: 'an output without units', name: 'Re', output: true, caption: 'Reynolds number', units: '', label: 'Reynolds number' },
];

describe('JSON interface', () => {
  test('the model names every input, output and plot of the demo', () => {
    const names = model.inputs.map((i) => i.name);
    assert.deepEqual(names.slice(0, 2), ['Q', 'D']);
    assert.ok(names.includes('Fluid$') && names.includes('CheckBox1') && names.includes('RadioGroup1'));
    const q = model.inputs[0];
    assert.deepEqual({ kind: q.kind, units: q.units, default: q.default, lower: q.lower, upper: q.upper },
      { kind: 'number', units: 'm³/h', default: '60', lower: 0.1, upper: 5000 });
    const npshr = model.inputs.find((i) => i.name === 'NPSHr');
    assert.equal(npshr.upper, null, 'an infinite bound is null');
    assert.equal(npshr.upperText, 'infinity');
    assert.equal(model.inputs.find((i) => i.name === 'Fluid$').choices[1], 'Water 60 °C');
    assert.deepEqual(model.outputs[0], { name: 'v', caption: 'Flow velocity', units: 'm/s', format: 'F2', kind: 'number' });
    assert.deepEqual(model.plots.map((p) => p.name), ['PUMPPLOT1', 'PUMPPLOT2']);
  });

  test('the model gives each item the caption the page shows', () => {
    for (const c of kLabelled) {
      const item = (c.output ? model.outputs : model.inputs).find((i) => i.name === c.name);
      assert.deepEqual({ caption: item.caption, units: item.units }, { caption: c.caption, units: c.units }, c.what);
    }
    assert.ok([...model.inputs, ...model.outputs].every((i) => typeof i.caption === 'string'));
  });

  const cases = [
    { name: 'the starting inputs', inputs: {} },
    { name: 'flow, diameter and a fluid by its text', inputs: { Q: 120, D: '80', Fluid: 'Water 60 °C' } },
    { name: 'a pipe by index, the check box and a radio button', inputs: { Pipe: 3, CheckBox1: 1, RadioGroup1: 1 } },
    { name: 'a range error', inputs: { Q: 0 }, status: 422 },
    { name: 'a solver error', inputs: { Q: 5000 }, solverError: true },
  ];
  for (const c of cases) {
    test(`the API answers as the page does: ${c.name}`, async () => {
      const answer = await api('POST', 'solve', { inputs: c.inputs });
      const { context, p } = await newPage();
      try {
        await calc.openCalculator(p, server.url);
        await fillPage(p, c.inputs);
        await calc.submitBy(p, '#SOLVEBUTTON');
        const status = await calc.statusText(p);
        if (c.status === 422) {
          assert.equal(answer.status, 422);
          assert.deepEqual(answer.body.errors, [{ input: 'Q', message: status }]);
          assert.equal(status, 'The value entered for Q must be greater than 0.1');
          return;
        }
        assert.equal(answer.status, 200);
        if (c.solverError) {
          assert.match(status, /^Error: v = /);
          assert.equal(answer.body.error, status);
          assert.deepEqual(answer.body.messages, [status]);
          assert.deepEqual(answer.body.outputs, {});
          return;
        }
        assert.equal(status, '');
        assert.equal(answer.body.error, null);
        const shown = await calc.outputTexts(p);
        assert.equal(shown.length, model.outputs.length);
        assert.deepEqual(pageTextOf(answer.body.outputs, shown), shown);
        for (const url of Object.values(answer.body.plots)) {
          const res = await fetch(new URL(url, server.url), { signal: AbortSignal.timeout(kRequestTimeoutMs) });
          assert.equal(res.status, 200);
          assert.equal(res.headers.get('content-type'), 'image/png');
          const bytes = Buffer.from(await res.arrayBuffer());
          assert.equal(bytes.subarray(1, 4).toString(), 'PNG');
        }
      } finally {
        await context.close();
      }
    });
  }

  test('refused requests get clear answers', async () => {
    const table = [
      { name: 'not JSON', send: () => fetch(server.url + 'api/v1/solve', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"inputs":', signal: AbortSignal.timeout(kRequestTimeoutMs) }), status: 400 },
      { name: 'no inputs member', send: () => fetch(server.url + 'api/v1/solve', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"in":{}}', signal: AbortSignal.timeout(kRequestTimeoutMs) }), status: 400 },
      { name: 'solve by GET', send: () => fetch(server.url + 'api/v1/solve', { signal: AbortSignal.timeout(kRequestTimeoutMs) }), status: 405 },
      { name: 'an unknown route', send: () => fetch(server.url + 'api/v1/nothing', { signal: AbortSignal.timeout(kRequestTimeoutMs) }), status: 404 },
      { name: 'an unknown plot', send: () => fetch(server.url + 'api/v1/plots/0123.png', { signal: AbortSignal.timeout(kRequestTimeoutMs) }), status: 404 },
    ];
    for (const c of table) {
      const res = await c.send();
      assert.equal(res.status, c.status, c.name);
      assert.equal(typeof (await res.json()).error, 'string', c.name);
    }
    const bad = await api('POST', 'solve', { inputs: { D: 'abc', Nope: 1, CheckBox1: 2, Fluid: 'Mercury' } });
    assert.equal(bad.status, 422);
    assert.deepEqual(bad.body.errors, [
      { input: 'D', message: 'Illegal input for D = abc' },
      { input: 'Nope', message: 'Unknown input Nope' },
      { input: 'CheckBox1', message: 'Illegal input for CheckBox1 = 2' },
      { input: 'Fluid', message: 'Illegal input for Fluid$ = Mercury' },
    ]);
  });

  test('no session, no cookie, and no CORS headers unless the operator allows origins', async () => {
    const answer = await api('POST', 'solve', { inputs: {} }, { Origin: 'http://elsewhere.example' });
    assert.equal(answer.headers.get('set-cookie'), null);
    assert.equal(answer.headers.get('access-control-allow-origin'), null);
  });

  test('the OpenAPI document validates', async () => {
    const doc = (await api('GET', 'openapi.json')).body;
    await SwaggerParser.validate(structuredClone(doc));
    assert.ok(doc.paths['/api/v1/solve'].post);
  });

  test('16 clients solving at once never share solver files', async () => {
    const flows = Array.from({ length: 16 }, (_, i) => 20 + i * 7);
    const alone = new Map();
    for (const q of [flows[0], flows[15]]) alone.set(q, (await api('POST', 'solve', { inputs: { Q: q } })).body);
    const together = await Promise.all(flows.map((q) => api('POST', 'solve', { inputs: { Q: q } })));
    const velocities = new Set();
    together.forEach((a, i) => {
      assert.equal(a.status, 200);
      assert.equal(a.body.error, null);
      velocities.add(a.body.outputs.v.text);
      // Each answer is its own case: v grows with Q.
      if (i > 0) assert.ok(a.body.outputs.v.value > together[i - 1].body.outputs.v.value, `Q=${flows[i]}`);
    });
    assert.equal(velocities.size, 16);
    assert.deepEqual(together[0].body.outputs, alone.get(flows[0]).outputs);
    assert.deepEqual(together[15].body.outputs, alone.get(flows[15]).outputs);
    // Nothing of the cycles is left behind.
    const left = readdirSync(server.dir).filter((f) => /@\d+_\d+\./.test(f));
    assert.deepEqual(left, []);
  });
});

describe('batch runs', () => {
  // 200 cases of the demo, from a fixed generator; row 57 is refused.
  function generatedCases() {
    let seed = 12345;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const fluids = model.inputs.find((i) => i.name === 'Fluid$').choices;
    const rows = [];
    for (let i = 0; i < 200; ++i) {
      const fluid = Math.floor(next() * fluids.length);
      rows.push({
        Q: i === 57 ? 'abc' : (10 + next() * 190).toFixed(1),
        D: String(Math.round(60 + next() * 90)),
        Fluid: i % 2 ? fluids[fluid] : String(fluid),
        CheckBox1: String(Math.floor(next() * 2)),
        RadioGroup1: String(Math.floor(next() * 3)),
      });
    }
    return rows;
  }
  const csvCell = (v) => '"' + String(v).replaceAll('"', '""') + '"';
  function parseCsv(text) {
    const rows = [];
    let row = [], cell = '', quoted = false;
    for (let i = 0; i < text.length; ++i) {
      const c = text[i];
      if (quoted) {
        if (c === '"' && text[i + 1] === '"') { cell += '"'; ++i; } else if (c === '"') quoted = false; else cell += c;
      } else if (c === '"') quoted = true;
      else if (c === ',') { row.push(cell); cell = ''; }
      else if (c === '\n') { row.push(cell); rows.push(row); row = []; cell = ''; }
      else if (c !== '\r') cell += c;
    }
    return rows;
  }
  function runBatch(dir, args) {
    return new Promise((resolve, reject) => {
      const child = spawn(join(dir, 'ORVWS'), args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
      let err = '';
      child.stderr.on('data', (d) => { err += d; });
      const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('batch run timed out')); }, 300000);
      child.once('exit', (code) => { clearTimeout(timer); resolve({ code, err }); });
    });
  }

  test('200 generated cases give the API\'s answers row by row; the bad row says why', async () => {
    const cases = generatedCases();
    const dir = server.dir;
    const header = Object.keys(cases[0]);
    writeFileSync(join(dir, 'cases.csv'), [header.join(','), ...cases.map((c) => header.map((h) => csvCell(c[h])).join(','))].join('\r\n') + '\r\n');
    const { code, err } = await runBatch(dir, ['-BATCH=cases.csv', '-OUT=results.csv', '-JOBS=2']);
    assert.equal(code, 2, 'some rows failed: ' + err);
    const summary = /200 of 200 cases in [\d.]+ s \([\d.]+ cases\/s\), (\d+) with errors/.exec(err);
    assert.ok(summary, err);
    const rows = parseCsv(readFileSync(join(dir, 'results.csv'), 'utf8'));
    const outHeader = rows[0];
    assert.deepEqual(outHeader, [...header, ...model.outputs.map((o) => o.name), 'status', 'message']);
    assert.equal(rows.length, 201);
    // The API's answers, four at a time.
    const answers = new Array(cases.length);
    for (let i = 0; i < cases.length; i += 4) {
      const chunk = cases.slice(i, i + 4).map((c) => api('POST', 'solve', { inputs: c }));
      (await Promise.all(chunk)).forEach((a, k) => { answers[i + k] = a; });
    }
    const failed = rows.slice(1).filter((r) => r[outHeader.indexOf('status')] === 'error').length;
    assert.equal(Number(summary[1]), failed);
    cases.forEach((c, i) => {
      const row = rows[i + 1];
      assert.deepEqual(row.slice(0, header.length), header.map((h) => c[h]), `row ${i}`);
      const status = row[outHeader.indexOf('status')];
      const message = row[outHeader.indexOf('message')];
      if (i === 57) {
        assert.equal(answers[i].status, 422);
        assert.equal(status, 'error');
        assert.equal(message, 'Illegal input for Q = abc');
        assert.equal(message, answers[i].body.errors[0].message);
        return;
      }
      assert.equal(answers[i].status, 200, `case ${i}`);
      const expected = answers[i].body.error === null ? ['ok', ''] : ['error', answers[i].body.error];
      assert.deepEqual([status, message], expected, `case ${i}`);
      for (const o of model.outputs) {
        assert.equal(row[outHeader.indexOf(o.name)], answers[i].body.outputs[o.name]?.text ?? '', `case ${i} ${o.name}`);
      }
    });
  });

  test('-LABELS writes the captions and units under the names; the rows stay as without it', async () => {
    const dir = server.dir;
    const inputs = kLabelled.filter((c) => !c.output);
    const header = [...inputs.map((c) => c.column ?? c.name), 'Nope'];
    writeFileSync(join(dir, 'labelled.csv'), header.join(',') + '\r\n' + '60,8,1,0,0,\r\n');
    const plain = await runBatch(dir, ['-BATCH=labelled.csv', '-OUT=plain.csv', '-JOBS=1']);
    const labelled = await runBatch(dir, ['-BATCH=labelled.csv', '-OUT=labels.csv', '-JOBS=1', '-LABELS']);
    assert.deepEqual([plain.code, labelled.code], [0, 0], plain.err + labelled.err);
    const plainRows = parseCsv(readFileSync(join(dir, 'plain.csv'), 'utf8'));
    const rows = parseCsv(readFileSync(join(dir, 'labels.csv'), 'utf8'));
    assert.equal(plainRows.length, 2, 'one header row without -LABELS');
    assert.deepEqual(rows[0], plainRows[0]);
    assert.deepEqual(rows.slice(2), plainRows.slice(1), 'the same case rows');
    const names = rows[0];
    for (const c of kLabelled) assert.equal(rows[1][names.indexOf(c.column ?? c.name)], c.label, c.what);
    for (const empty of ['Nope', 'status', 'message']) assert.equal(rows[1][names.indexOf(empty)], '', empty);
  });

  test('Ctrl-C stops a batch with the rows done so far written', async () => {
    const dir = server.dir;
    const cases = generatedCases();
    const header = Object.keys(cases[0]);
    writeFileSync(join(dir, 'many.csv'), [header.join(','), ...Array.from({ length: 5 }, () => cases).flat().map((c) => header.map((h) => csvCell(c[h])).join(','))].join('\r\n') + '\r\n');
    const child = spawn(join(dir, 'ORVWS'), ['-BATCH=many.csv', '-OUT=partial.csv', '-JOBS=1'], { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    // Interrupt once the first progress line after a case shows up.
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no progress within 60 s')), 60000);
      child.stderr.on('data', (d) => {
        err += d;
        if (/^[1-9]\d*\/1000 cases/m.test(err)) { clearTimeout(timer); resolve(); }
      });
    });
    child.kill('SIGINT');
    const code = await Promise.race([exited, new Promise((_, reject) => setTimeout(() => reject(new Error('no exit within 60 s')), 60000))]);
    assert.equal(code, 130, err);
    const rows = parseCsv(readFileSync(join(dir, 'partial.csv'), 'utf8'));
    const done = Number(/(\d+) of 1000 cases/.exec(err)[1]);
    assert.ok(done > 0 && done < 1000, err);
    assert.equal(rows.length, done + 1, 'header and every row done');
  });
});

describe('links', () => {
  // Parameter, what the status box says, and what the inputs then hold.
  const table = [
    { name: 'in range', query: 'Q=120', status: '', expect: { Q: '120' } },
    { name: 'out of range', query: 'Q=0', status: 'The value entered for Q must be greater than 0.1', expect: { Q: '60' } },
    { name: 'not a number', query: 'D=abc&Q=75', status: 'Illegal input for D = abc', expect: { D: '100', Q: '75' } },
    { name: 'unknown name', query: 'Nope=1', status: 'Unknown input Nope', expect: { Q: '60' } },
    { name: 'drop-down by text', query: 'Fluid=Water%2060%20%C2%B0C', status: '', expect: { Fluid$: 'Water 60 °C' } },
    { name: 'drop-down by index', query: 'Pipe=3', status: '', expect: { Pipe$: 'Cast iron' } },
    { name: 'check box', query: 'CheckBox1=1', status: '', expect: { CheckBox1: '1' } },
    { name: 'radio group', query: 'RadioGroup1=2', status: '', expect: { RadioGroup1: '2' } },
    { name: 'solve=1', query: 'Q=90&solve=1', status: '', expect: { Q: '90' }, solved: true },
    { name: 'markup in a value shows as text', query: 'D=%3Cb%3E1%3C%2Fb%3E', status: 'Illegal input for D = <b>1</b>', expect: { D: '100' } },
    { name: 'a parameter the start sequence drops fills nothing', query: 'Fluid=%3Cimg%20src%3Dx%3E', status: '', expect: { Fluid$: 'Water 20 °C' } },
  ];
  for (const c of table) {
    test(`a link fills the inputs after Continue: ${c.name}`, async () => {
      const { context, p } = await newPage();
      try {
        await calc.openCalculator(p, `${server.url}?${c.query}`);
        assert.equal(await calc.statusText(p), c.status);
        const values = await pageInputs(p);
        for (const [name, value] of Object.entries(c.expect)) assert.equal(values[name], value, name);
        const shown = await calc.outputTexts(p);
        if (c.solved) {
          const answer = await api('POST', 'solve', { inputs: { Q: 90 } });
          assert.deepEqual(pageTextOf(answer.body.outputs, shown), shown);
          const colour = await p.$$eval('div[id^=TIWRECTANGLE]', (ds) => ds.map((d) => d.querySelector('tr') && getComputedStyle(d.querySelector('tr')).color));
          assert.ok(colour.some((x) => x && x !== 'rgb(128, 128, 128)'), 'results shown in their colours');
        } else {
          assert.ok(shown.every((t) => !/\d/.test(t)), 'nothing solved: ' + JSON.stringify(shown));
        }
      } finally {
        await context.close();
      }
    });
  }

  test('the Link control\'s URL opened elsewhere shows the same inputs, and with solve=1 the same outputs', async () => {
    const { context, p } = await newPage();
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url.replace(/\/$/, '') });
    try {
      await calc.openCalculator(p, server.url);
      await fillPage(p, { Q: '95.5', D: 90, Fluid: 2, CheckBox1: 1, RadioGroup1: 2 });
      await calc.submitBy(p, '#SOLVEBUTTON');
      const outputs = await calc.outputTexts(p);
      const inputs = await pageInputs(p);
      await p.click('#LINKBUTTON');
      await calc.settled(p);
      const link = await p.inputValue('#LINKEDIT');
      assert.ok(link.startsWith(server.url + '?'), link);
      assert.equal(await p.evaluate(() => navigator.clipboard.readText()), link);
      for (const [url, solved] of [[link, false], [link + '&solve=1', true]]) {
        const other = await newPage();
        try {
          await calc.openCalculator(other.p, url);
          assert.equal(await calc.statusText(other.p), '');
          assert.deepEqual(await pageInputs(other.p), inputs);
          if (solved) assert.deepEqual(await calc.outputTexts(other.p), outputs);
        } finally {
          await other.context.close();
        }
      }
    } finally {
      await context.close();
    }
  });
});

describe('report', () => {
  const sha256 = (file) => createHash('sha256').update(readFileSync(join(server.dir, file))).digest('hex');

  test('the report of a solve holds every input and output as shown, the two hashes, and so does its PDF', async () => {
    const { context, p } = await newPage();
    const work = mkdtempSync(join(tmpdir(), 'orv-report-'));
    try {
      await calc.openCalculator(p, server.url);
      await fillPage(p, { Q: 130, Fluid: 'Water 80 °C' });
      await calc.submitBy(p, '#SOLVEBUTTON');
      const inputs = await pageInputs(p);
      const outputs = await calc.outputTexts(p);
      const [report] = await Promise.all([context.waitForEvent('page'), p.click('#REPORTBUTTON')]);
      await report.waitForLoadState('load');
      const text = await report.evaluate(() => document.body.innerText);
      const hashes = [sha256('PUMP.DLY'), sha256('PUMP.EXE')];
      const values = [
        ...Object.entries(inputs).filter(([n]) => !n.startsWith('CheckBox') && !n.startsWith('RadioGroup')).map(([, v]) => v),
        // The value as shown, without the units the page adds in brackets.
        ...outputs.map((o) => o.replace(/ \[.*\]$/, '')),
      ];
      for (const v of [...values, ...hashes]) assert.ok(text.includes(v), `the report holds ${v}`);
      assert.ok(text.includes(server.url.replace(/\/$/, '')), 'the server address');
      // Each row: the name, then the caption the page showed beside it.
      const rows = await report.$$eval('tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
      for (const c of kLabelled) {
        const row = rows.find((r) => r[0] === c.name);
        assert.deepEqual(row && [row[1], row[3]], [c.caption, c.units], c.what);
      }
      assert.equal(await report.$$eval('img', (imgs) => imgs.filter((i) => i.complete && i.naturalWidth > 0).length), 2);

      const pdf = join(work, 'report.pdf');
      await report.pdf({ path: pdf, format: 'A4' });
      const pdfText = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8', timeout: 60000 });
      const flat = pdfText.replace(/\s+/g, '');
      for (const v of [...values, ...hashes]) assert.ok(flat.includes(v.replace(/\s+/g, '')), `the PDF holds ${v}`);
    } finally {
      await context.close();
      rmSync(work, { recursive: true, force: true });
    }
  });

  test('the Report control shows only once a solve succeeded', async () => {
    const { context, p } = await newPage();
    try {
      await calc.openCalculator(p, server.url);
      assert.equal(await calc.visible(p, '#REPORTBUTTON'), false, 'no report before a solve');
      assert.ok(await p.$('#LINKBUTTON'), 'the Link control is there at once');
      await fillPage(p, { Q: 0 });
      await calc.submitBy(p, '#SOLVEBUTTON');
      assert.equal(await calc.visible(p, '#REPORTBUTTON'), false, 'a refused solve reports nothing');
      await fillPage(p, { Q: 60 });
      await calc.submitBy(p, '#SOLVEBUTTON');
      assert.ok(await calc.visible(p, '#REPORTBUTTON'), 'a solve that succeeded shows the report control');
      // The new controls cover no item of the layout.
      const overlaps = await p.evaluate(() => {
        const ours = ['LINKBUTTON', 'REPORTBUTTON', 'LINKEDIT'];
        const box = (e) => e.getBoundingClientRect();
        const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        const items = [...document.querySelectorAll('body [id]')].filter((e) =>
          !ours.includes(e.id) && e.id !== 'STATUS' && !ours.some((o) => e.closest('#' + o)) &&
          getComputedStyle(e).position === 'absolute' && getComputedStyle(e).visibility !== 'hidden');
        return ours.flatMap((o) => items.filter((e) => meets(box(document.getElementById(o)), box(e))).map((e) => o + ' over ' + e.id));
      });
      assert.deepEqual(overlaps, []);
    } finally {
      await context.close();
    }
  });
});
