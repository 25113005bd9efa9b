// Driving the calculator page in a browser: waiting until it has settled, the way from
// the start address to the title screen and the calculator, full submits, and reading
// the status box and the outputs. Shared by the end-to-end tests; a page of either
// driver (playwright-core or puppeteer-core) will do.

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

// Whether the button `selector` submits in a background request (Solve, Load): its
// click handler calls SubmitInBackground instead of posting the form.
export const submitsInBackground = (p, selector) => p.$eval(selector, (e) => {
  const handler = window[e.id + '_onclick'];
  return typeof handler === 'function' && /SubmitInBackground/.test(String(handler));
});

// The page after a submit sent in the background: its answer applied and the pictures
// it named drawn, or, when the answer asked for a full submit, the new page settled.
export async function submittedInBackground(p) {
  await p.waitForFunction(() => document.readyState === 'complete' && typeof IW === 'object' &&
    !IW.backgroundSubmit && IW.picturesLoading === 0 &&
    typeof IsLocked === 'function' && !IsLocked() && !eventProcessing && eventQueue.length === 0 &&
    IW.outstandingRequests === 0);
}

// A submit by clicking `selector`; resolves when the new page has settled (a full
// submit), or when the page has taken the answer in place (a button that submits in the
// background).
export async function submitBy(p, selector) {
  if (await submitsInBackground(p, selector)) {
    await p.click(selector);
    await submittedInBackground(p);
    return;
  }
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

// The texts that start inside one of the layout's boxes (a framed, filled rectangle)
// and run over its right or bottom edge, measured where the text itself is drawn;
// `boxes` is how many boxes were found.
export async function textsOutsideBoxes(p) {
  return p.evaluate(() => {
    const all = [...document.querySelectorAll('div[id^=TIWRECTANGLE]')];
    // A box draws its background and border with the table inside its element.
    const boxes = all.filter((d) => {
      const t = d.querySelector('table');
      if (!t) return false;
      const s = getComputedStyle(t);
      const r = d.getBoundingClientRect();
      return parseFloat(s.borderTopWidth) > 0 && s.backgroundColor !== 'rgba(0, 0, 0, 0)' &&
        r.width > 100 && r.height > 100;
    }).map((d) => d.getBoundingClientRect());
    const inside = (x, y, b) => x >= b.left && x < b.right && y >= b.top && y < b.bottom;
    const found = [];
    for (const d of all) {
      if (!d.textContent.trim()) continue;
      // Where the text itself is drawn, which may be more than the element's box.
      const range = document.createRange();
      range.selectNodeContents(d);
      const t = range.getBoundingClientRect();
      for (const b of boxes) {
        if (!inside(t.left, t.top, b)) continue;
        if (t.right > b.right || t.bottom > b.bottom)
          found.push(`${d.textContent.trim()}: ${Math.round(t.bottom)} > ${Math.round(b.bottom)}`);
      }
    }
    return { boxes: boxes.length, found };
  });
}
