// What the start sequence costs by itself in Chromium: the same documents a new visitor
// passes through on the way to the calculator, but empty, served by a few lines of
// Node on loopback, so nothing of our server, our scripts or our layout is in the
// figure. Against it, one empty document (a page that is usable when it has loaded, as
// a single-page app is). The difference is the browser's own price for the
// sequence's documents; a server that keeps the sequence cannot be faster than it.
//
//   the start sequence   "/$/start" (its script asks for "/" in the background and
//                        writes the answer in place; that one asks for
//                        "/$/StartCheck" the same way), the start check's form post
//                        to "/", the redirect page to "/$/", the title screen
//                        (continued by its own script once loaded), its form post
//                        to "/$/", which answers the last page
//   one document         "/one", usable when loaded
//
// Interleaved rounds, a new browser context per visit, the page's own clock (as
// bench/peer_compare.mjs does); medians in ms and the load average before and after.
//
//   node bench/start_sequence_floor.mjs [--rounds 15]
import { createServer } from 'node:http';
import { loadavg } from 'node:os';
import { parseArgs } from 'node:util';
import { launchChromium } from '../tests/e2e/lib/chromium.mjs';

const { values } = parseArgs({ options: { rounds: { type: 'string', default: '15' } } });
const rounds = Number(values.rounds);
if (!(rounds >= 1)) throw new Error('--rounds must be positive');

const html = (body) => `<!DOCTYPE html>\n<html><head><meta charset="utf-8"></head><body>${body}</body></html>`;
// The start page: on load, asks for "/" in the background (the answer names the next
// address, as a start page does), asks for that one, and writes its answer in place.
const startPage = `<body onload="start()"><script>
function ask(url) {
  var x = new XMLHttpRequest();
  x.open('GET', url + '?IW_AjaxID=' + Date.now() + '&IW_width=' + innerWidth + '&IW_height=' + innerHeight, false);
  x.send(null);
  return x.responseText;
}
function start() {
  var t = ask(ask('/'));
  document.open(); document.write(t); document.close();
}
</script></body>`;
const autoPost = (action, field) => `<form id="f" method="post" action="${action}">` +
  `<input type="hidden" name="${field}" value="1"></form><script>document.getElementById('f').submit();</script>`;
const usable = '<script>addEventListener("load", function () { window.usableAt = Date.now(); });</script>';

const documents = {
  'GET /$/start': `<!DOCTYPE html>\n<html><head><meta charset="utf-8"></head>${startPage}</html>`,
  'GET /': '/$/StartCheck',
  'GET /$/StartCheck': html(autoPost('/', 'IW_width')),
  'POST /': '<html>\r\n<head>\r\n<meta charset="utf-8">\r\n<script>window.location.replace("/$/");</script>\r\n</head></html>',
  'GET /$/': html('<script>addEventListener("load", function () {' +
    ' document.getElementById("f").submit(); });</script>' +
    '<form id="f" method="post" action="/$/"><input type="hidden" name="IW_Action" value="CONTINUE"><button>Continue</button></form>'),
  'POST /$/': html('<button id="SOLVE">Solve</button>' + usable),
  'GET /one': html('<button id="SOLVE">Solve</button>' + usable),
};

const server = createServer((req, res) => {
  const path = req.url.split('?')[0];
  const body = documents[`${req.method} ${path}`];
  req.resume();
  req.on('end', () => {
    if (body === undefined) {
      res.writeHead(404, { 'Content-Type': 'text/plain', 'Connection': 'close' }).end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', 'Connection': 'close' });
    res.end(body);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}`;

const browser = await launchChromium();
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

async function visit(path) {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    const start = Date.now();
    await page.goto(base + path);
    const at = await (await page.waitForFunction(() => window.usableAt, null, { timeout: 30000, polling: 20 })).jsonValue();
    return at - start;
  } finally {
    await context.close();
  }
}

const times = { sequence: [], one: [] };
try {
  await visit('/one');  // warm-up
  for (let r = 0; r < rounds; ++r) {
    const before = loadavg()[0];
    const order = r % 2 ? ['one', 'sequence'] : ['sequence', 'one'];
    const row = {};
    for (const kind of order) {
      row[kind] = await visit(kind === 'one' ? '/one' : '/$/start');
      times[kind].push(row[kind]);
    }
    console.log(`round ${r + 1}/${rounds}: load ${before.toFixed(2)} -> ${loadavg()[0].toFixed(2)}; ` +
      `start sequence ${row.sequence} ms, one document ${row.one} ms`);
  }
  const seq = median(times.sequence);
  const one = median(times.one);
  console.log(`\nmedian: start sequence of empty documents ${seq} ms, one empty document ${one} ms; ` +
    `the sequence's own price ${seq - one} ms`);
} finally {
  await browser.close();
  server.close();
}
