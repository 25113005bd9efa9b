// Looking at the calculator page in a small window: the screens the tests and the
// README's screenshots use, and what a visitor would call a broken layout there
// (sideways scrolling, controls over one another, controls beyond the window's edges,
// fields so small that a phone zooms in).

import * as calc from './calculatorPage.mjs';

const kGrey = 'rgb(128, 128, 128)';

// A phone as the browser tools describe one: 390 x 844 CSS pixels at scale 3, touch,
// a mobile browser's user agent (the server answers it with a viewport meta element).
export const kPhone = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
    'Chrome/120.0.0.0 Mobile Safari/537.36',
};
export const kTablet = { viewport: { width: 768, height: 1024 } };
export const kDesktop = { viewport: { width: 1280, height: 900 } };

// Every control the page shows (an element with an id and its control class, drawn and
// not hidden), with its box in page coordinates. The background of a group (the drawn
// box a group stands in) is not a control of its own there. A control that keeps in
// view while the page scrolls (the action bar, the status box) is measured where it
// stands in the page: the bar at the page's end, the status box at its top.
export async function controlBoxes(p) {
  const measure = () => p.evaluate(() => {
    const boxes = [];
    for (const e of document.querySelectorAll('body [id][class*="CSS"]')) {
      const s = getComputedStyle(e);
      if (s.zIndex === '-1') continue;  // a section's background
      if (s.visibility === 'hidden' || s.display === 'none') continue;
      const r = e.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      boxes.push({
        id: e.id, sticky: s.position === 'sticky' ? (s.bottom !== 'auto' ? 'bottom' : 'top') : '',
        left: r.left + scrollX, top: r.top + scrollY, right: r.right + scrollX, bottom: r.bottom + scrollY,
        tag: e.tagName.toLowerCase(), type: (e.getAttribute('type') || '').toLowerCase(),
        fontSize: parseFloat(s.fontSize),
      });
    }
    return boxes;
  });
  const start = await p.evaluate(() => scrollY);
  await p.evaluate(() => window.scrollTo(0, 0));
  const atTop = await measure();
  await p.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  const atEnd = new Map((await measure()).map((b) => [b.id, b]));
  await p.evaluate((y) => window.scrollTo(0, y), start);
  return atTop.map((b) => (b.sticky === 'bottom' ? atEnd.get(b.id) : b));
}

// What is wrong with the page's layout in the current window, as texts (empty: nothing).
export async function layoutFaults(p) {
  const faults = [];
  const { scrollWidth, clientWidth } = await p.evaluate(() => ({
    scrollWidth: document.documentElement.scrollWidth, clientWidth: document.documentElement.clientWidth,
  }));
  if (scrollWidth > clientWidth) faults.push(`the page scrolls sideways: ${scrollWidth} > ${clientWidth}`);
  const boxes = await controlBoxes(p);
  if (boxes.length === 0) faults.push('no control is shown');
  const edge = 0.5;
  for (const b of boxes) {
    if (b.left < -edge || b.right > clientWidth + edge)
      faults.push(`${b.id} runs beyond the window: ${Math.round(b.left)}..${Math.round(b.right)}`);
    const field = b.tag === 'select' || b.tag === 'textarea' || (b.tag === 'input' && b.type !== 'hidden');
    if (field && b.fontSize < 16) faults.push(`${b.id} has ${b.fontSize}px text: a phone zooms in`);
  }
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const a = boxes[i], b = boxes[j];
      const overlapX = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const overlapY = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (overlapX > edge && overlapY > edge) faults.push(`${a.id} and ${b.id} lie over one another`);
    }
  }
  return faults;
}

// Whether the element lies wholly inside the window as it is scrolled now.
export async function inView(p, selector) {
  return p.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 &&
      r.right <= document.documentElement.clientWidth && r.bottom <= window.innerHeight;
  }).catch(() => false);
}

// Presses Solve (a tap where the screen has touch) and waits for the results.
export async function solve(p, { tap = false } = {}) {
  if (tap) await p.tap('#SOLVEBUTTON');
  else await p.click('#SOLVEBUTTON');
  await waitForResults(p);
}

// Waits until the page has settled with the Flow velocity result in its colour, or a
// message in the status box, whether the page is loaded again or updated in place.
export async function waitForResults(p) {
  for (;;) {
    try {
      await p.waitForFunction(() => typeof IsLocked === 'function' && !IsLocked() && !eventProcessing &&
        eventQueue.length === 0 && IW.outstandingRequests === 0, null, { timeout: 60000 });
      const v = await calc.outputNextTo(p, 'Flow velocity');
      if ((v && /\d/.test(v.text) && v.color !== kGrey) || (await calc.statusText(p))) return;
    } catch (e) {
      if (!/context was destroyed|navigat/i.test(String(e.message))) throw e;
    }
    await p.waitForLoadState('load');
  }
}
