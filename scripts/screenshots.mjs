// Takes the README's screenshots of the demo calculator after one Solve: a phone
// (390 x 844 CSS pixels at scale 3), a tablet (768 x 1024) and a desktop window
// (1280 x 900), into docs/. Serves the staged demo (scripts/stage-demo.sh) on a free
// loopback port with headless Chromium.
//
//   node scripts/screenshots.mjs [staged demo folder, default build/demo]
import { join } from 'node:path';
import { launchChromium } from '../tests/e2e/lib/chromium.mjs';
import { DemoServer } from '../tests/e2e/lib/demoServer.mjs';
import * as calc from '../tests/e2e/lib/calculatorPage.mjs';
import { kDesktop, kPhone, kTablet, solve } from '../tests/e2e/lib/narrowScreen.mjs';

const root = join(import.meta.dirname, '..');
const demoDir = process.argv[2] || join(root, 'build', 'demo');
const shots = [
  ['calculator-phone.png', kPhone],
  ['calculator-tablet.png', kTablet],
  ['calculator-desktop.png', kDesktop],
];

const server = await DemoServer.start(demoDir);
const browser = await launchChromium();
try {
  for (const [file, screen] of shots) {
    const context = await browser.newContext(screen);
    const page = await context.newPage();
    await calc.openCalculator(page, server.startUrl());
    await solve(page);
    await page.waitForFunction(() => [...document.images].every((i) => i.complete));
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: join(root, 'docs', file) });
    await context.close();
    process.stdout.write(`docs/${file}\n`);
  }
} finally {
  await browser.close();
  await server.stop();
}
