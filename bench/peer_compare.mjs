// The demo calculation side by side with a peer that engineers use for the same job: the
// pump written as an R Shiny app (its folder holds app.R). One run starts both servers
// on loopback and drives both with the same headless Chromium, in interleaved rounds
// (each round visits every contender once, in a rotating order), and reports medians:
//
//   cold page to usable   a new visitor (fresh browser profile): start address until
//                         the inputs and the Solve button can be used (here: the title
//                         screen, Continue, the calculator settled; Shiny: connected,
//                         idle, the Solve button shown)
//   warm page to usable   the same for a visitor coming back (browser cache kept, new
//                         session)
//   Solve round trip      click on Solve until the new result text and both plots are
//                         loaded (every Solve of a run has a flow rate of its own, so
//                         every result is new and no Solve is answered from our result
//                         cache)
//   memory                the server's resident memory (with its child processes)
//                         with 1, 20 and 50 visitors whose pages stay open
//
// Our server runs twice, with HTTP keep-alive off (the default) and on ("[HTTP]
// KeepAlive=1" in port.ini). For our Solve, the browser's own timings of the page that
// the Solve loads are split into phases (request until the first byte: the server's
// whole Solve; the transfer; parsing; pictures until the load event).
//
// The peer needs Debian's r-cran-shiny; it is installed (apt-get) when Rscript cannot
// load shiny.
//
//   node bench/peer_compare.mjs --demo build/demo --peer ../shared/peers/shiny-pump \
//        [--rounds 15] [--solves 3] [--visitors 1,20,50] [--no-memory] [--start '$/start'] \
//        [--max-load 1.5] [--max-rise 1] [--settle 120] [--smoke]
//
// The machine's load average (1 minute) is read before and after every round and shown
// in a table. Before a round the script waits (at most --settle seconds) until the load
// is at most --max-load. A round counts when it started at a load of at most --max-load
// and ended at most --max-rise above that limit: the round's own browser and servers
// raise the average by themselves, anything more is other work on the machine. Other
// rounds are marked and left out of the medians (their figures would measure the
// machine, not the servers); when fewer than half of the rounds are left, the report
// says that the run decides nothing.
// --smoke: one short round (one Solve, the memory step with one visitor, no warm-up), the peer only when
// it is installed already (never installed here); `ctest -R PeerCompareSmoke` runs it,
// so that a change that breaks this script fails a test and not the next measurement.
//
// --start: our start address after "http://127.0.0.1:<port>/" (an older build without
// a working explicit start can be measured from "").
// --before: the staged demo of an earlier build, measured as one more contender in the
// same rounds (keep-alive off), so that a change is seen against what it replaced.
import { parseArgs } from 'node:util';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { settled } from '../tests/e2e/lib/calculatorPage.mjs';
import { launchChromium } from '../tests/e2e/lib/chromium.mjs';
import { DemoServer, freePort } from '../tests/e2e/lib/demoServer.mjs';

const { values } = parseArgs({
  options: {
    demo: { type: 'string', default: 'build/demo' },
    exe: { type: 'string', default: 'ORVWS' },
    peer: { type: 'string', default: '../shared/peers/shiny-pump' },
    rounds: { type: 'string', default: '15' },
    solves: { type: 'string', default: '3' },
    visitors: { type: 'string', default: '1,20,50' },
    start: { type: 'string', default: '$/start' },
    before: { type: 'string' },
    'no-memory': { type: 'boolean', default: false },
    'max-load': { type: 'string', default: '1.5' },
    'max-rise': { type: 'string', default: '1' },
    settle: { type: 'string', default: '120' },
    smoke: { type: 'boolean', default: false },
  },
});
const smoke = values.smoke;
const rounds = smoke ? 1 : Number(values.rounds);
const solvesPerRound = smoke ? 1 : Number(values.solves);
const maxLoad = Number(values['max-load']);
const maxRise = Number(values['max-rise']);
const settleSeconds = smoke ? 0 : Number(values.settle);
if (!(rounds >= 1) || !(solvesPerRound >= 1) || !(maxLoad > 0)) throw new Error('--rounds, --solves and --max-load must be positive');
if (!(maxRise >= 0) || !(settleSeconds >= 0)) throw new Error('--max-rise and --settle must not be negative');
const visitorSteps = smoke ? [1] : values.visitors.split(',').map(Number);
const kStepTimeout = 30000;  // every wait for a page is bounded by this

const median = (xs) => {
  if (xs.length === 0) return NaN;
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (x) => (Number.isFinite(x) ? x.toFixed(1) : '-');

// --- The peer -----------------------------------------------------------------------

function shinyLoads() {
  const r = spawnSync('Rscript', ['-e', 'suppressMessages(library(shiny))'], { stdio: 'ignore' });
  return r.status === 0;
}

function ensureShiny() {
  if (shinyLoads()) return;
  console.log('peer: installing Debian\'s r-cran-shiny (apt-get)');
  const r = spawnSync('apt-get', ['install', '-y', '--no-install-recommends', 'r-cran-shiny'], {
    stdio: 'inherit', env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
  });
  if (r.status !== 0 || !shinyLoads()) throw new Error('r-cran-shiny could not be installed');
}

// Waits until `url` answers (bounded), or the process ends.
async function answers(url, child, what) {
  const deadline = Date.now() + 60000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`${what} ended (status ${child.exitCode})`);
    try {
      const r = await fetch(url);
      await r.arrayBuffer();
      if (r.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what} did not answer within 60 s`);
}

class PeerServer {
  static async start(dir) {
    const port = await freePort();
    const child = spawn('Rscript', ['-e',
      `shiny::runApp(${JSON.stringify(resolve(dir))}, port=${port}, host="127.0.0.1", launch.browser=FALSE)`],
    { stdio: ['ignore', 'ignore', 'pipe'] });
    const server = new PeerServer(port, child);
    await answers(server.url, child, 'the peer');
    return server;
  }
  constructor(port, child) {
    this.port = port;
    this.child = child;
    this.exited = new Promise((r) => child.once('exit', r));
  }
  get url() { return `http://127.0.0.1:${this.port}/`; }
  get pid() { return this.child.pid; }
  async stop() {
    if (this.child.exitCode === null) {
      this.child.kill('SIGTERM');
      await this.exited;
    }
  }
}

// --- Resident memory of a process and its children ----------------------------------

function childrenOf(pid) {
  const kids = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const text = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
      if (text) kids.push(...text.split(/\s+/).map(Number));
    }
  } catch {
    // gone
  }
  return kids;
}

function residentKiB(pid) {
  let total = 0;
  try {
    const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+) kB/);
    if (m) total += Number(m[1]);
  } catch {
    return 0;
  }
  for (const kid of childrenOf(pid)) total += residentKiB(kid);
  return total;
}

// --- What a visitor does, for each kind of server -----------------------------------
//
// Times are taken with the system clock, which Node and the browser share: a visit
// starts in Node just before the address is opened and ends with the browser's clock
// at the first check that found the page usable (made by the page itself, below, as
// is our Continue on the title screen); a Solve starts with the browser's
// clock at the click (given by script, without the driver's checks before a click)
// and ends when the new page's load event starts (ours) or when the new results and
// both new plots are in place (the peer, checked on every change of the page).

const ours = {
  // Runs in every document of a visitor's browser (see `watchVisit`): a calculator page
  // that can be used records the moment; the title screen, once it can be used, is
  // continued at once, from the page itself.
  watch: () => {
    const usable = () => document.readyState === 'complete' && typeof IsLocked === 'function' &&
      !IsLocked() && !eventProcessing && eventQueue.length === 0 && IW.outstandingRequests === 0;
    const poll = setInterval(() => {
      try {
        if (!usable()) return;
        const solve = document.getElementById('SOLVEBUTTON');
        const go = document.getElementById('IWCONTINUEB');
        if (solve !== null && getComputedStyle(solve).visibility !== 'hidden') {
          clearInterval(poll);
          window.usableAt = Date.now();
        } else if (go !== null) {
          clearInterval(poll);
          go.click();
        }
      } catch {
        // the page's script is not there yet
      }
    }, 2);
  },
  // The start address until the calculator is settled after Continue. Returns the
  // browser's clock at that moment.
  async open(page, server) {
    await page.goto(server.url + values.start, { timeout: kStepTimeout });
    return usableAt(page);
  },
  async setFlow(page, value) {
    await page.fill('#TIWEDIT1', String(value));
    await page.press('#TIWEDIT1', 'Tab');
    await settled(page);
  },
  resultText: (page) => page.evaluate(() => document.body.innerText),
  // Click on Solve until the new results are shown and both new plot pictures drawn;
  // ms. The page sends Solve in the background and updates itself in place (a build
  // measured with --before may still load a new page: then until its load event).
  async solve(page) {
    if (await page.evaluate(() => typeof SubmitInBackground !== 'function')) return ours.solveByNewPage(page);
    const took = await page.evaluate((limit) => new Promise((resolve, reject) => {
      const pictures = () => [...document.querySelectorAll('img')];
      const before = pictures().map((i) => i.getAttribute('src'));
      const done = () => !eventProcessing && !IsLocked() && IW.outstandingRequests === 0 &&
        IW.picturesLoading === 0 && pictures().filter((i, k) => i.getAttribute('src') !== before[k]).length >= 2 &&
        pictures().every((i) => i.complete);
      let t0 = 0;
      let poll = 0;
      const check = () => {
        if (!done()) return;
        const t = Date.now();
        observer.disconnect();
        document.removeEventListener('load', check, true);
        clearTimeout(timer);
        clearInterval(poll);
        resolve(t - t0);
      };
      const observer = new MutationObserver(check);
      observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      document.addEventListener('load', check, true);  // pictures finishing
      const timer = setTimeout(() => { observer.disconnect(); clearInterval(poll); reject(new Error('no new result')); }, limit);
      // The answer's last step (the request's end) changes no element.
      poll = setInterval(check, 5);
      t0 = Date.now();
      document.getElementById('SOLVEBUTTON').click();
    }), kStepTimeout);
    await settled(page);
    return took;
  },
  async solveByNewPage(page) {
    const [, clickedAt] = await Promise.all([
      page.waitForNavigation({ waitUntil: 'load', timeout: kStepTimeout }),
      page.evaluate(() => {
        const t = Date.now();
        document.getElementById('SOLVEBUTTON').click();
        return t;
      }),
    ]);
    const loadedAt = await page.evaluate(() => performance.timing.loadEventStart);
    await settled(page);
    return loadedAt - clickedAt;
  },
  // The browser's timings of the last Solve's background request (or of the page a
  // full-submit Solve loaded).
  phases: (page) => page.evaluate(() => {
    const solves = performance.getEntriesByType('resource').filter((r) => r.name.includes('DoOnAsyncSubmit'));
    const n = solves.length > 0 ? solves[solves.length - 1] : performance.getEntriesByType('navigation')[0];
    const pictures = performance.getEntriesByType('resource').filter((r) => r.initiatorType === 'img' &&
      r.startTime >= n.startTime);
    const fetched = pictures.filter((r) => r.transferSize > 0);
    return {
      untilFirstByte: n.responseStart - n.requestStart,
      transfer: n.responseEnd - n.responseStart,
      pictureRequests: fetched.length,
      picturesFromCache: pictures.length - fetched.length,
      answerBytes: n.transferSize,
      background: solves.length > 0,
    };
  }),
};

const peer = {
  // Runs in every document of a visitor's browser: records when the app is connected,
  // idle and shows its Solve button.
  watch: () => {
    const poll = setInterval(() => {
      if (document.readyState === 'complete' && window.Shiny && Shiny.shinyapp &&
          Shiny.shinyapp.isConnected() && !document.documentElement.classList.contains('shiny-busy') &&
          document.getElementById('solve') !== null) {
        clearInterval(poll);
        window.usableAt = Date.now();
      }
    }, 2);
  },
  async open(page, server) {
    await page.goto(server.url, { timeout: kStepTimeout });
    return usableAt(page);
  },
  async setFlow(page, value) {
    await page.fill('#Q', String(value));
    await page.waitForFunction((v) => Shiny.shinyapp.$inputValues['Q:shiny.number'] === v &&
      !document.documentElement.classList.contains('shiny-busy'), value, { timeout: kStepTimeout });
  },
  resultText: (page) => page.evaluate(() => document.getElementById('results').innerText),
  solve: (page) => page.evaluate((limit) => new Promise((resolve, reject) => {
    const text = document.getElementById('results').innerText;
    const plots = [...document.querySelectorAll('#plot1 img, #plot2 img')].map((i) => i.src);
    const done = () => {
      const imgs = [...document.querySelectorAll('#plot1 img, #plot2 img')];
      return document.getElementById('results').innerText !== text && imgs.length === 2 &&
        imgs.every((i, k) => i.src !== plots[k] && i.complete && i.naturalWidth > 0);
    };
    let t0 = 0;
    const check = () => {
      if (!done()) return;
      observer.disconnect();
      document.removeEventListener('load', check, true);
      clearTimeout(timer);
      resolve(Date.now() - t0);
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    document.addEventListener('load', check, true);  // pictures finishing
    const timer = setTimeout(() => reject(new Error('no new result')), limit);
    t0 = Date.now();
    document.getElementById('solve').click();
  }), kStepTimeout),
  phases: async () => null,
};

// --- One run -----------------------------------------------------------------------

async function main() {
  const demoDir = resolve(values.demo);
  const peerDir = resolve(values.peer);
  let withPeer = true;
  if (smoke) {
    withPeer = existsSync(join(peerDir, 'app.R')) && shinyLoads();
    if (!withPeer) console.log('smoke run: the peer is not installed, our side only');
  } else {
    if (!existsSync(join(peerDir, 'app.R'))) throw new Error(`${peerDir}/app.R is missing (--peer)`);
    ensureShiny();
  }

  const browser = await launchChromium();
  const contenders = [];
  const stops = [];
  try {
    const plain = await DemoServer.start(demoDir, { executable: values.exe });
    stops.push(() => plain.stop());
    contenders.push({ name: 'ORVWS', kind: ours, server: plain });
    const keepAlive = await DemoServer.start(demoDir, {
      executable: values.exe, ini: '[HTTP]\r\nKeepAlive=1\r\n' });
    stops.push(() => keepAlive.stop());
    contenders.push({ name: 'ORVWS keep-alive', kind: ours, server: keepAlive });
    let base = null;
    if (withPeer) {
      const shiny = await PeerServer.start(peerDir);
      stops.push(() => shiny.stop());
      base = { name: 'Shiny', kind: peer, server: shiny };
      contenders.push(base);
    }
    if (values.before) {
      const before = await DemoServer.start(resolve(values.before), { executable: values.exe });
      stops.push(() => before.stop());
      contenders.push({ name: 'ORVWS before', kind: ours, server: before });
    }

    for (const c of contenders) Object.assign(c, { rounds: [], phases: [] });

    // One warm-up visit each (the peer compiles its code on first use).
    if (!smoke) for (const c of contenders) await visit(browser, c, 1, null);

    const loads = [];
    for (let r = 0; r < rounds; ++r) {
      const waited = await settle();
      const loadBefore = loadavg()[0];
      const figures = new Map();
      for (let k = 0; k < contenders.length; ++k) {
        const c = contenders[(r + k) % contenders.length];
        const f = { solve: [] };
        await visit(browser, c, solvesPerRound, f);
        figures.set(c, f);
      }
      const loadAfter = loadavg()[0];
      const counted = loadBefore <= maxLoad && loadAfter <= maxLoad + maxRise;
      loads.push({ loadBefore, loadAfter, counted, waited });
      for (const c of contenders) c.rounds.push({ ...figures.get(c), counted });
      process.stdout.write(`round ${r + 1}/${rounds}: waited ${waited} s, load ${loadBefore.toFixed(2)} -> ${loadAfter.toFixed(2)}` +
        `${counted ? '' : ` (not counted: above ${maxLoad} at the start or ${maxLoad + maxRise} at the end)`}\n`);
    }

    const kept = loads.filter((l) => l.counted).length;
    const useAll = kept === 0;
    const pick = (c, key) => c.rounds.filter((x) => useAll || x.counted).flatMap((x) => (key === 'solve' ? x.solve : [x[key]]));

    console.log('\nRounds (seconds waited for a quiet machine; load average over 1 minute before and after each round; per contender: cold / warm / median Solve, ms):');
    const roundRows = [['round', 'waited, s', 'load before', 'load after', 'counted', ...contenders.map((c) => c.name)]];
    loads.forEach((l, r) => roundRows.push([String(r + 1), String(l.waited), l.loadBefore.toFixed(2), l.loadAfter.toFixed(2), l.counted ? 'yes' : 'NO',
      ...contenders.map((c) => `${ms(c.rounds[r].cold)} / ${ms(c.rounds[r].warm)} / ${ms(median(c.rounds[r].solve))}`)]));
    printTable(roundRows);

    console.log();
    const table = [
      ['what (median)', ...contenders.map((c) => c.name)],
      ['cold page to usable, ms', ...contenders.map((c) => ms(median(pick(c, 'cold'))))],
      ['warm page to usable, ms', ...contenders.map((c) => ms(median(pick(c, 'warm'))))],
      ['Solve round trip, ms', ...contenders.map((c) => ms(median(pick(c, 'solve'))))],
    ];
    if (base) {
      for (const [label, key] of [['cold page: ratio to Shiny', 'cold'], ['warm page: ratio to Shiny', 'warm'],
        ['Solve: ratio to Shiny', 'solve']]) {
        table.push([label, ...contenders.map((c) => (median(pick(c, key)) / median(pick(base, key))).toFixed(2))]);
      }
    }
    printTable(table);
    console.log(`(${rounds} rounds, ${kept} counted: started at a load of at most ${maxLoad}, ended at most ${maxLoad + maxRise}; ${solvesPerRound} Solves per visit)`);
    if (useAll) console.log(`NOT DECIDED: no round ran on a quiet machine; the medians above take all rounds and measure the machine as much as the servers.`);
    else if (kept * 2 < rounds) console.log(`NOT DECIDED: fewer than half the rounds ran on a quiet machine.`);

    console.log('\nOur Solve in the browser (median ms of the last Solve of each visit):');
    for (const c of contenders.filter((x) => x.kind === ours)) {
      const p = c.phases;
      const med = (key) => ms(median(p.map((x) => x[key])));
      console.log(`  ${c.name}: ${p.every((x) => x.background) ? 'background request' : 'page'} until first byte ` +
        `${med('untilFirstByte')}, transfer ${med('transfer')}; ` +
        `${median(p.map((x) => x.pictureRequests))} pictures fetched, ` +
        `${median(p.map((x) => x.picturesFromCache))} from the cache, answer ${median(p.map((x) => x.answerBytes))} bytes`);
    }

    if (!values['no-memory']) {
      console.log('\nServer memory (resident, MiB) with visitors whose pages stay open:');
      const rows = [['visitors', ...visitorSteps.map(String)]];
      for (const c of [contenders[0], base].filter(Boolean)) rows.push([c.name, ...(await memory(browser, c, demoDir, peerDir))]);
      printTable(rows);
    }
  } finally {
    await browser.close();
    for (const stop of stops.reverse()) await stop();
  }
}

// Waits until the load average is at most --max-load, for at most --settle seconds;
// returns the seconds waited.
async function settle() {
  const start = Date.now();
  while (loadavg()[0] > maxLoad && Date.now() - start < settleSeconds * 1000) {
    await new Promise((r) => setTimeout(r, 2000));
  }
  return Math.round((Date.now() - start) / 1000);
}

// A flow rate no Solve of this run has used (40, 41, ... m³/h; the layout allows 0.1 to
// 5000): every Solve runs the solver, none is answered from our result cache.
let flowsUsed = 0;
const nextFlow = () => 40 + (flowsUsed++ % 4000);

// The page's own clock when its `watch` found it usable. The page notices this itself
// (polling every 2 ms) and, for us, continues the title screen itself: the figures
// hold no round trips of the driver to the browser, which on a loaded machine took
// longer than the pages (and more of them for a start sequence with one more page).
async function usableAt(page) {
  const h = await page.waitForFunction(() => window.usableAt, null, { timeout: kStepTimeout, polling: 20 });
  return h.jsonValue();
}

// A visitor: cold visit to usable, Solves, then a second (warm) visit. With `f`, the
// figures go there (cold, warm, solve[]) and the phases of the last Solve to c.phases.
async function visit(browser, c, solves, f) {
  const context = await browser.newContext();
  await context.addInitScript(c.kind.watch);
  try {
    const page = await context.newPage();
    page.on('dialog', (d) => d.dismiss());
    let t = Date.now();
    let usableAt = await c.kind.open(page, c.server);
    if (f) f.cold = usableAt - t;
    for (let s = 0; s < solves; ++s) {
      await c.kind.setFlow(page, nextFlow());
      const before = await c.kind.resultText(page);
      const took = await c.kind.solve(page);
      if ((await c.kind.resultText(page)) === before) throw new Error(`${c.name}: the Solve showed no new result`);
      if (f) f.solve.push(took);
    }
    if (f) {
      const p = await c.kind.phases(page);
      if (p) c.phases.push(p);
    }
    await page.close();
    // The same browser comes back: its cache stays, its session does not.
    await context.clearCookies();
    const again = await context.newPage();
    t = Date.now();
    usableAt = await c.kind.open(again, c.server);
    if (f) f.warm = usableAt - t;
  } finally {
    await context.close();
  }
}

// Resident memory of a fresh server with 1/20/50 open visitors, in MiB.
async function memory(browser, c, demoDir, peerDir) {
  const server = c.kind === ours ? await DemoServer.start(demoDir, { executable: values.exe })
    : await PeerServer.start(peerDir);
  const pid = c.kind === ours ? server.child.pid : server.pid;
  const contexts = [];
  const out = [];
  try {
    for (const n of visitorSteps) {
      while (contexts.length < n) {
        const context = await browser.newContext();
        contexts.push(context);
        // the page notices itself when it is usable (and continues our title screen)
        await context.addInitScript(c.kind.watch);
        await c.kind.open(await context.newPage(), server);
      }
      out.push((residentKiB(pid) / 1024).toFixed(1));
    }
  } finally {
    for (const context of contexts) await context.close();
    await server.stop();
  }
  return out;
}

function printTable(rows) {
  const widths = rows[0].map((_, k) => Math.max(...rows.map((r) => String(r[k]).length)));
  for (const r of rows) console.log('| ' + r.map((x, k) => String(x).padEnd(widths[k])).join(' | ') + ' |');
}

await main();
