// The way from the start address to a usable calculator in Chromium, request by request:
// the documents of the start sequence, then the files the title screen and the
// calculator need. Every script, style sheet and picture crosses the network at most
// once in a visit, none again for a visitor who comes back (same browser, new session),
// and none is asked for twice.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchChromium } from './lib/chromium.mjs';
import { DemoServer } from './lib/demoServer.mjs';
import * as calc from './lib/calculatorPage.mjs';

const demoDir = process.env.ORV_DEMO_DIR ||
  join(process.env.ORV_BINARY_DIR || join(process.cwd(), 'build'), 'demo');

let server;
let browser;

before(async () => {
  server = await DemoServer.start(demoDir, { executable: process.env.ORV_DEMO_EXE || 'ORVWS' });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Opens the start address in a new page of `context` and goes on to the calculator;
// returns every request: its path, method, kind, and whether it crossed the network.
async function visit(context) {
  const page = await context.newPage();
  page.on('dialog', (d) => d.dismiss());
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  const requests = new Map();
  cdp.on('Network.requestWillBeSent', (e) => {
    const u = new URL(e.request.url);
    requests.set(e.requestId, { path: u.pathname, method: e.request.method, type: e.type, network: true });
  });
  cdp.on('Network.requestServedFromCache', (e) => {
    const r = requests.get(e.requestId);
    if (r) r.network = false;
  });
  cdp.on('Network.responseReceived', (e) => {
    const r = requests.get(e.requestId);
    if (r && (e.response.fromDiskCache || e.response.fromMemoryCache || e.response.fromPrefetchCache)) r.network = false;
  });
  await calc.openCalculator(page, server.url + '$/start');
  assert.ok(await calc.visible(page, '#SOLVEBUTTON'), 'the calculator is usable');
  await page.close();
  return [...requests.values()];
}

const isFile = (r) => ['Script', 'Stylesheet', 'Image'].includes(r.type) || r.path === '/favicon.ico';

test('from the start address to the calculator: the start sequence, then each file once', async () => {
  const context = await browser.newContext();
  try {
    const first = await visit(context);
    const documents = first.filter((r) => !isFile(r)).map((r) => `${r.method} ${r.path}`);
    // The start page, its two background requests (the new session's start page, the
    // start check), the start check's form post, the title screen, Continue.
    assert.deepEqual(documents, ['GET /$/start', 'GET /', 'GET /$/StartCheck', 'POST /', 'GET /$/', 'POST /$/'],
      JSON.stringify(first));
    const files = first.filter(isFile);
    assert.ok(files.some((r) => r.type === 'Script') && files.some((r) => r.type === 'Image'), JSON.stringify(files));
    // The browser's own icon loader may ask for /favicon.ico again for a later document of
    // the sequence, whatever the answer's caching says; every file of the page counts.
    const fetched = files.filter((r) => r.network && r.path !== '/favicon.ico').map((r) => r.path);
    assert.deepEqual(fetched, [...new Set(fetched)], 'no file crosses the network twice');
    for (const r of files.filter((f) => f.path !== '/favicon.ico')) {
      assert.match(r.path, /^\/\$\/(js|css|gfx)\/[^/]+__[0-9a-f]{16}\.[a-z]+$|^\/\$\/shared\/[0-9a-f]{64}\.[a-z]+$/,
        'a file named by its content: ' + r.path);
    }

    // The same browser comes back: a new session, the files from its cache.
    await context.clearCookies();
    const again = await visit(context);
    assert.deepEqual(again.filter((r) => !isFile(r)).map((r) => `${r.method} ${r.path}`), documents);
    // The icon loader runs after the page has loaded and may still be waiting for its
    // answer when the first visit's page closes; then nothing was cached to come back to.
    assert.deepEqual(again.filter((r) => isFile(r) && r.network && r.path !== '/favicon.ico').map((r) => r.path), [],
      'a visitor who comes back fetches no file again');
  } finally {
    await context.close();
  }
});
