// The calculator page end to end over HTTPS: the staged pump demo served by the real
// executable with a TLS port and a self-signed certificate, driven by headless
// Chromium (certificate errors ignored). Start sequence, Continue, a background change,
// Solve with new plot pictures, Save and Load, and the session cookie marked Secure.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchChromium } from './lib/chromium.mjs';
import { DemoServer } from './lib/demoServer.mjs';
import * as calc from './lib/calculatorPage.mjs';

const demoDir = process.env.ORV_DEMO_DIR ||
  join(process.env.ORV_BINARY_DIR || join(process.cwd(), 'build'), 'demo');
const kGrey = 'rgb(128, 128, 128)';

let server;
let browser;

before(async () => {
  server = await DemoServer.start(demoDir, { executable: process.env.ORV_DEMO_EXE || 'ORVWS', tls: true });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const { settled, submitBy } = calc;

async function openCalculator(p) {
  await p.goto(server.httpsUrl);
  await p.waitForSelector('#IWCONTINUEB');
  await settled(p);
  assert.equal(new URL(p.url()).protocol, 'https:');
  // The header names the port the visitor used.
  assert.equal(await p.textContent('#HEADER1'), `ORV Web Server Port ${server.sslPort} Version 1.06`);
  await submitBy(p, '#IWCONTINUEB');
}

async function outputColor(p, labelText) {
  return p.evaluate((wanted) => {
    const all = [...document.querySelectorAll('div[id^=TIWRECTANGLE]')];
    const label = all.find((d) => d.textContent.trim() === wanted);
    const top = label.getBoundingClientRect().top;
    const out = all.filter((d) => d !== label && Math.abs(d.getBoundingClientRect().top - top) < 6 &&
      d.getBoundingClientRect().left > label.getBoundingClientRect().left && /\d/.test(d.textContent))
      .sort((a, b) => a.getBoundingClientRect().left - b.getBoundingClientRect().left)[0];
    const row = out.querySelector('tr');
    return { text: out.textContent.trim(), color: row ? getComputedStyle(row).color : '' };
  }, labelText);
}

test('the demo over HTTPS: start, Continue, background change, Solve, Save and Load', async () => {
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  const second = await browser.newContext({ ignoreHTTPSErrors: true });
  try {
    const page = await context.newPage();
    page.on('dialog', (d) => d.dismiss());
    await openCalculator(page);
    const cookie = (await context.cookies()).find((c) => c.name.startsWith('IW_'));
    assert.ok(cookie, 'the session cookie is set');
    assert.equal(cookie.secure, true, 'the session cookie is Secure');

    // Solve: results and new plot pictures, every picture loaded over HTTPS or carried
    // inside the HTTPS answer (a solve's new plot), none over plain HTTP.
    const before = await page.$$eval('img', (imgs) => imgs.map((i) => i.src));
    await submitBy(page, '#SOLVEBUTTON');
    assert.equal((await outputColor(page, 'Flow velocity')).text, '2.12 [m/s]');
    const after = await page.$$eval('img', (imgs) => imgs.map((i) => i.src));
    assert.ok(after.filter((src, i) => src !== before[i]).length >= 2, 'both plots are new');
    assert.ok(after.every((src) => src.startsWith('https://') || src.startsWith('data:image/')), JSON.stringify(after));
    assert.ok(await page.$$eval('img', (imgs) => imgs.every((i) => i.complete && i.naturalWidth > 0)));

    // A background change greys the results without a page load.
    await page.evaluate(() => { window.sameDocument = true; });
    const callback = page.waitForResponse((r) => r.url().includes('callback=TIWEDIT1.DoOnAsyncChange'));
    await page.fill('#TIWEDIT1', '42');
    await page.press('#TIWEDIT1', 'Tab');
    assert.equal((await callback).status(), 200);
    await settled(page);
    assert.equal(await page.evaluate(() => window.sameDocument), true);
    assert.equal((await outputColor(page, 'Flow velocity')).color, kGrey);

    // Save, then Load in a second session.
    await submitBy(page, '#SAVEBUTTON');
    const name = 'tls' + Date.now();
    await page.fill('#SAVEEDIT', name);
    await submitBy(page, '#SAVEBUTTON');
    const p2 = await second.newPage();
    await openCalculator(p2);
    await submitBy(p2, '#LOADBUTTON');
    const option = await p2.$$eval('#LOADFILESBOX option', (os, n) =>
      os.find((o) => o.textContent.trim().startsWith(n))?.value, name);
    assert.ok(option !== undefined, 'the saved set is offered');
    await p2.selectOption('#LOADFILESBOX', option);
    await settled(p2);
    await submitBy(p2, '#LOADBUTTON');
    assert.equal(await p2.inputValue('#TIWEDIT1'), '42');
  } finally {
    await second.close();
    await context.close();
  }
});
