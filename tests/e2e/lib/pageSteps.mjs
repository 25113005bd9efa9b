// Steps on the calculator page shared by the browser tests: waiting until a page has
// settled, and full submits.

// The page has loaded, is not locked and has no background request under way.
export async function settled(p) {
  await p.waitForFunction(() => typeof IsLocked === 'function' && !IsLocked() && !eventProcessing &&
    eventQueue.length === 0 && IW.outstandingRequests === 0);
}

// A full submit by clicking `selector`; resolves when the new page has settled.
export async function submitBy(selector, p) {
  await Promise.all([p.waitForNavigation(), p.click(selector)]);
  await settled(p);
}

export const visible = (selector, p) =>
  p.$eval(selector, (e) => getComputedStyle(e).visibility !== 'hidden').catch(() => false);
