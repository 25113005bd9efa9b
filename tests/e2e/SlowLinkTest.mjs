// The desktop window's speed simulation as a visitor's browser feels it: the staged
// demo runs with "-GUI" on a virtual X display (Xvfb), its window set by the ".iwb"
// file to "64 kbps" or to "None", and Chromium on the same display loads a page with a
// 20,000-byte picture from wwwroot/. At 64 kbps the time to the first byte and the
// time from the request to the page's load event are what a 64 kbit/s link gives for
// the bytes that crossed it (within a fifth); at "None" the page loads at once.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { kChromiumArgs, kChromiumPath } from './lib/chromium.mjs';
import { DemoServer } from './lib/demoServer.mjs';

const demoDir = process.env.ORV_DEMO_DIR ||
  join(process.env.ORV_BINARY_DIR || join(process.cwd(), 'build'), 'demo');

// A virtual X display of its own: Xvfb reports the number it chose on descriptor 3.
function startXvfb() {
  return new Promise((resolve, reject) => {
    const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`Xvfb ended (status ${code})`)));
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve({ display: `:${text.trim()}`, child });
    });
  });
}

// The page: text, a paragraph of random letters (so that even compressed it is more
// than the first tenth of a second carries) and the picture, which does not compress.
// Static files are served by extension and ".html" is not one of them: the page is
// XHTML in an ".xml" file, which the browser shows as a page all the same.
function prepareSite(dir, speedLimit) {
  writeFileSync(join(dir, 'ORVWS.iwb'),
    `[Main]\r\nRunInTray=0\r\nStartBrowser=0\r\n[HTTP]\r\nSpeedLimit=${speedLimit}\r\n`);
  mkdirSync(join(dir, 'wwwroot'), { recursive: true });
  const picture = randomBytes(20000);
  picture.write('GIF89a', 0, 'latin1');
  writeFileSync(join(dir, 'wwwroot', 'pic.gif'), picture);
  writeFileSync(join(dir, 'wwwroot', 'picture.xml'),
    '<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">' +
    '<head><title>Picture</title></head>\n<body>\n' +
    '<p>A picture on a slow link, and some words around it.</p>\n'.repeat(20) +
    `<p>${randomBytes(1500).toString('base64')}</p>\n` +
    '<img src="pic.gif" alt="noise"/></body></html>\n');
  writeFileSync(join(dir, 'wwwroot', 'warm.txt'), 'warm\n');
}

// Loads the page in a fresh browser context (new connections) and reads the browser's
// own timing: milliseconds from the request to the first byte and to the load event,
// the picture's time to its first byte, and the bytes of each answer (Chromium counts a
// head as 300 bytes). A tiny file is fetched first, so that starting the browser's
// processes is not timed.
async function loadPage(browser, url) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(new URL('warm.txt', url).href, { timeout: 60000 });
    await page.goto(url, { waitUntil: 'load', timeout: 60000 });
    return await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const pic = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/pic.gif'));
      return {
        firstByteMs: nav.responseStart - nav.requestStart,
        loadMs: nav.loadEventStart - nav.requestStart,
        pictureFirstByteMs: pic ? pic.responseStart - pic.requestStart : -1,
        pageBytes: nav.transferSize,
        pageBody: nav.encodedBodySize,
        pictureBytes: pic ? pic.transferSize : 0,
        pictureBody: pic ? pic.encodedBodySize : 0,
      };
    });
  } finally {
    await context.close();
  }
}

describe('the window\'s speed simulation in a browser', () => {
  let xvfb;
  let browser;
  before(async () => {
    xvfb = await startXvfb();
    browser = await chromium.launch({ executablePath: kChromiumPath, headless: false,
      args: kChromiumArgs, env: { ...process.env, DISPLAY: xvfb.display } });
  });
  after(async () => {
    await browser?.close();
    xvfb?.child.kill('SIGTERM');
  });

  const cases = [
    { entry: '64 kbps', speedLimit: 64000 },
    { entry: 'None', speedLimit: 0 },
  ];
  for (const c of cases) {
    test(`at "${c.entry}"`, async () => {
      const server = await DemoServer.start(demoDir, { args: ['-GUI'],
        env: { DISPLAY: xvfb.display }, prepare: (dir) => prepareSite(dir, c.speedLimit) });
      try {
        const t = await loadPage(browser, `${server.url}picture.xml`);
        console.log(`"${c.entry}": ${JSON.stringify(t)}`);
        assert.equal(t.pictureBody, 20000, 'the picture arrived whole');
        if (c.speedLimit === 0) {
          // Nothing holds the page back: the quickest of up to three loads (a machine busy
          // with other work may slow one) is well below a fifth of a second.
          let quickest = t.loadMs;
          for (let i = 0; i < 2 && quickest >= 200; ++i) {
            const again = await loadPage(browser, `${server.url}picture.xml`);
            console.log(`"${c.entry}" again: ${JSON.stringify(again)}`);
            quickest = Math.min(quickest, again.loadMs);
          }
          assert.ok(quickest < 200, `load after ${quickest} ms at the quickest`);
          return;
        }
        // What the link gives: its bytes over 8000 bytes a second, in pieces of a tenth of
        // a second's worth. The page (more than one piece) starts to arrive with its first
        // piece; the load comes with the last byte of the picture.
        const bytesPerMs = c.speedLimit / 8 / 1000;
        assert.ok(t.pageBody > 100 * bytesPerMs, `a page of ${t.pageBody} bytes fills the first piece`);
        const firstByteDue = 100;
        const loadDue = (t.pageBytes + t.pictureBytes) / bytesPerMs;
        // A busy machine (other tests, a compiler) can only delay what arrives, never hasten
        // it: the lower bounds hold the pacing to a fifth; the upper ones leave room for a
        // loaded machine beyond the fifth a quiet one keeps.
        const within = (ms, due, lateSlack) => ms >= 0.8 * due && ms <= due + lateSlack;
        assert.ok(within(t.firstByteMs, firstByteDue, 150),
          `first byte after ${t.firstByteMs.toFixed(1)} ms, the link gives ${firstByteDue} ms`);
        assert.ok(within(t.loadMs, loadDue, 0.4 * loadDue),
          `load after ${t.loadMs.toFixed(0)} ms, the link gives ${loadDue.toFixed(0)} ms`);
      } finally {
        await server.stop();
      }
    });
  }
});
