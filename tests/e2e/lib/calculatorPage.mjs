// Driving the calculator page in Chromium: waiting until it has settled, the way from
// the start address to the title screen and the calculator, full submits, and reading
// the status box and the outputs. Shared by the end-to-end tests.

// The page has loaded, is not locked and has no background request under way.
export async function settled(p) {
  await p.waitForFunction(() => typeof IsLocked === 'function' && !IsLocked() && !eventProcessing &&
    eventQueue.length === 0 && IW.outstandingRequests === 0);
}

// From `url` (the start address, with start parameters if any) to the title screen.
export async function openTitle(p, url) {
  await p.goto(url);
  await p.waitForSelector('#IWCONTINUEB');
  await settled(p);
}

// A full submit by clicking `selector`; resolves when the new page has settled.
export async function submitBy(p, selector) {
  await Promise.all([p.waitForNavigation(), p.click(selector)]);
  await settled(p);
}

export async function openCalculator(p, url) {
  await openTitle(p, url);
  await submitBy(p, '#IWCONTINUEB');
}

// Whether the element is shown (false when it is missing).
export const visible = (p, selector) =>
  p.$eval(selector, (e) => getComputedStyle(e).visibility !== 'hidden').catch(() => false);

export async function statusText(p) {
  return p.evaluate(() => {
    const s = document.getElementById('STATUS');
    return s && getComputedStyle(s).visibility !== 'hidden' ? s.textContent.trim() : '';
  });
}

// Every output field's text, in the layout's order. Output fields and their name labels
// stack at 30000 + their line's number; a name label's text ends with "=".
export async function outputTexts(p) {
  return p.evaluate(() => {
    const byZ = new Map();
    for (const d of document.querySelectorAll('div[id^=TIWRECTANGLE]')) {
      const z = Number(getComputedStyle(d).zIndex);
      const text = d.textContent.trim();
      if (z > 30000 && z < 32000 && !text.endsWith('=')) byZ.set(z, text);
    }
    return [...byZ.keys()].sort((a, b) => a - b).map((z) => byZ.get(z));
  });
}

// The output next to the label with that text.
export async function outputNextTo(p, labelText) {
  return p.evaluate((wanted) => {
    const all = [...document.querySelectorAll('div[id^=TIWRECTANGLE]')];
    const label = all.find((d) => d.textContent.trim() === wanted);
    if (!label) return null;
    const top = label.getBoundingClientRect().top;
    const candidates = all.filter((d) => d !== label && Math.abs(d.getBoundingClientRect().top - top) < 6 &&
      d.getBoundingClientRect().left > label.getBoundingClientRect().left && /\d/.test(d.textContent));
    candidates.sort((a, b) => a.getBoundingClientRect().left - b.getBoundingClientRect().left);
    const out = candidates[0];
    if (!out) return null;
    const row = out.querySelector('tr');
    return { id: out.id, text: out.textContent.trim(), color: row ? getComputedStyle(row).color : '' };
  }, labelText);
}
