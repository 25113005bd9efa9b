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
//                         loaded (the flow rate alternates, so every result is new)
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
//        [--rounds 15] [--solves 3] [--visitors 1,20,50] [--no-memory] [--start '$/start']
//
// --start: our start address after "http://127.0.0.1:<port>/" (an older build without
// a working explicit start can be measured from "").
// --before: the staged demo of an earlier build, measured as one more contender in the
// same rounds (keep-alive off), so that a change is seen against what it replaced.
import { parseArgs } from 'node:util';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchChromium } from '../tests/e2e/lib/chromium.mjs';
import { DemoServer, freePort } from '../tests/e2e/lib/demoServer.mjs';
import { settled } from '../tests/e2e/lib/pageSteps.mjs';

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
  },
});
const rounds = Number(values.rounds);
const solvesPerRound = Number(values.solves);
const visitorSteps = values.visitors.split(',').map(Number);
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
// at the first check that found the page usable; a Solve starts with the browser's
// clock at the click (given by script, without the driver's checks before a click)
// and ends when the new page's load event starts (ours) or when the new results and
// both new plots are in place (the peer, checked on every change of the page).

const ours = {
  // The start address until the calculator is settled after Continue. Returns the
  // browser's clock at that moment.
  async open(page, server) {
    await page.goto(server.url + values.start, { timeout: kStepTimeout });
    await page.waitForFunction(() => document.getElementById('IWCONTINUEB') !== null &&
      typeof IsLocked === 'function' && !IsLocked() && !eventProcessing &&
      eventQueue.length === 0 && IW.outstandingRequests === 0, null, { timeout: kStepTimeout, polling: 'raf' });
    await Promise.all([
      page.waitForNavigation({ timeout: kStepTimeout }),
      page.evaluate(() => document.getElementById('IWCONTINUEB').click()),
    ]);
    return page.waitForFunction(() => {
      const b = document.getElementById('SOLVEBUTTON');
      return b !== null && getComputedStyle(b).visibility !== 'hidden' &&
        typeof IsLocked === 'function' && !IsLocked() && !eventProcessing &&
        eventQueue.length === 0 && IW.outstandingRequests === 0 && Date.now();
    }, null, { timeout: kStepTimeout, polling: 'raf' }).then((h) => h.jsonValue());
  },
  async setFlow(page, value) {
    await page.fill('#TIWEDIT1', String(value));
    await page.press('#TIWEDIT1', 'Tab');
    await settled(page);
  },
  resultText: (page) => page.evaluate(() => document.body.innerText),
  // Click on Solve until the new page has loaded (its pictures included); ms.
  async solve(page) {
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
  // The browser's timings of the page the Solve loaded.
  phases: (page) => page.evaluate(() => {
    const n = performance.getEntriesByType('navigation')[0];
    const pictures = performance.getEntriesByType('resource').filter((r) => r.initiatorType === 'img');
    const fetched = pictures.filter((r) => r.transferSize > 0);
    return {
      untilFirstByte: n.responseStart - n.requestStart,
      transfer: n.responseEnd - n.responseStart,
      parse: n.domContentLoadedEventEnd - n.responseEnd,
      picturesUntilLoad: n.loadEventStart - n.domContentLoadedEventEnd,
      beforeRequest: n.requestStart,
      pictureRequests: fetched.length,
      picturesFromCache: pictures.length - fetched.length,
      pageBytes: n.transferSize,
    };
  }),
};

const peer = {
  async open(page, server) {
    await page.goto(server.url, { timeout: kStepTimeout });
    return page.waitForFunction(() => window.Shiny && Shiny.shinyapp && Shiny.shinyapp.isConnected() &&
      !document.documentElement.classList.contains('shiny-busy') &&
      document.getElementById('solve') !== null && Date.now(), null,
    { timeout: kStepTimeout, polling: 'raf' }).then((h) => h.jsonValue());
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
  if (!existsSync(join(peerDir, 'app.R'))) throw new Error(`${peerDir}/app.R is missing (--peer)`);
  ensureShiny();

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
    const shiny = await PeerServer.start(peerDir);
    stops.push(() => shiny.stop());
    contenders.push({ name: 'Shiny', kind: peer, server: shiny });
    if (values.before) {
      const before = await DemoServer.start(resolve(values.before), { executable: values.exe });
      stops.push(() => before.stop());
      contenders.push({ name: 'ORVWS before', kind: ours, server: before });
    }

    for (const c of contenders) Object.assign(c, { cold: [], warm: [], solve: [], phases: [] });

    // One warm-up visit each (the peer compiles its code on first use).
    for (const c of contenders) await visit(browser, c, 1, false);

    for (let r = 0; r < rounds; ++r) {
      for (let k = 0; k < contenders.length; ++k) {
        await visit(browser, contenders[(r + k) % contenders.length], solvesPerRound, true);
      }
      process.stdout.write(`round ${r + 1}/${rounds}\r`);
    }
    console.log();

    const table = [
      ['what (median)', ...contenders.map((c) => c.name)],
      ['cold page to usable, ms', ...contenders.map((c) => ms(median(c.cold)))],
      ['warm page to usable, ms', ...contenders.map((c) => ms(median(c.warm)))],
      ['Solve round trip, ms', ...contenders.map((c) => ms(median(c.solve)))],
    ];
    const base = contenders[2];
    table.push(['cold page: ratio to Shiny', ...contenders.map((c) => (median(c.cold) / median(base.cold)).toFixed(2))]);
    table.push(['Solve: ratio to Shiny', ...contenders.map((c) => (median(c.solve) / median(base.solve)).toFixed(2))]);
    printTable(table);
    console.log(`(${rounds} rounds; ${rounds} cold and warm visits and ${rounds * solvesPerRound} Solves each)`);

    console.log('\nOur Solve in the browser (median ms of the page the Solve loads):');
    for (const c of contenders.filter((x) => x.kind === ours)) {
      const p = c.phases;
      const med = (key) => ms(median(p.map((x) => x[key])));
      console.log(`  ${c.name}: request until first byte ${med('untilFirstByte')}, transfer ${med('transfer')}, ` +
        `parse until DOMContentLoaded ${med('parse')}, pictures until load ${med('picturesUntilLoad')} ` +
        `(click until the request left: ${med('beforeRequest')}); ` +
        `${median(p.map((x) => x.pictureRequests))} pictures fetched, ` +
        `${median(p.map((x) => x.picturesFromCache))} from the cache, page ${median(p.map((x) => x.pageBytes))} bytes`);
    }

    if (!values['no-memory']) {
      console.log('\nServer memory (resident, MiB) with visitors whose pages stay open:');
      const rows = [['visitors', ...visitorSteps.map(String)]];
      for (const c of [contenders[0], contenders[2]]) rows.push([c.name, ...(await memory(browser, c, demoDir, peerDir))]);
      printTable(rows);
    }
  } finally {
    await browser.close();
    for (const stop of stops.reverse()) await stop();
  }
}

// A visitor: cold visit to usable, Solves, then a second (warm) visit.
async function visit(browser, c, solves, record) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    page.on('dialog', (d) => d.dismiss());
    let t = Date.now();
    let usableAt = await c.kind.open(page, c.server);
    if (record) c.cold.push(usableAt - t);
    for (let s = 0; s < solves; ++s) {
      await c.kind.setFlow(page, s % 2 ? 60 : 61);
      const before = await c.kind.resultText(page);
      const took = await c.kind.solve(page);
      if ((await c.kind.resultText(page)) === before) throw new Error(`${c.name}: the Solve showed no new result`);
      if (record) {
        c.solve.push(took);
        const p = await c.kind.phases(page);
        if (p) c.phases.push(p);
      }
    }
    await page.close();
    // The same browser comes back: its cache stays, its session does not.
    await context.clearCookies();
    const again = await context.newPage();
    t = Date.now();
    usableAt = await c.kind.open(again, c.server);
    if (record) c.warm.push(usableAt - t);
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
