// How the page turns tile messages into pixels, in Debian's headless chromium:
// the three ways of decoding give the same picture, and a page that decodes
// more slowly than frames come keeps every cell moving.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {launch, serve, udpFeed} from './support.mjs';

let browser;
let server;
let feed;
before(async () => {
  browser = await launch();
  feed = await udpFeed();
  server = await serve(['--listen', '127.0.0.1:0', '--rate', '30', '--udp', '127.0.0.1:' + feed.port]);
});
after(async () => {
  await browser?.close();
  feed?.close();
  server?.child.kill('SIGTERM');
});

// A page of the panel; `setup` runs in it before the page's own script.
async function open(options = {take: []}) {
  const context = await browser.newContext({viewport: {width: 1000, height: 900}, bypassCSP: true});
  await context.addInitScript(setup, options);
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.panelStats.frames > 0);
  return page;
}

// The picture's pixels, as a number and its size.
const fingerprint = () => {
  const c = document.getElementById('picture');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let h = 2166136261;
  for (let i = 0; i < d.length; i += 1) h = Math.imul(h ^ d[i], 16777619);
  return `${c.width}x${c.height}:${h >>> 0}`;
};

// The three ways a page decodes tiles, and what takes each away from it: a
// page served neither from loopback nor over https has no ImageDecoder; an
// older browser has no DecompressionStream either.
const ways = [
  {decoder: 'ImageDecoder', take: []},
  {decoder: 'DecompressionStream', take: ['ImageDecoder']},
  {decoder: 'createImageBitmap', take: ['ImageDecoder', 'DecompressionStream']},
];

// Runs in a page before its own script: takes the names in `take` away, and
// makes every decode of a tile `delay` ms longer.
function setup({take, delay}) {
  for (const name of take) delete window[name];
  if (!delay) return;
  const later = (p) => p.then((v) => new Promise((r) => setTimeout(() => r(v), delay)));
  const bitmap = window.createImageBitmap;
  window.createImageBitmap = (...a) => later(bitmap.apply(window, a));
  if (window.ImageDecoder) {
    const decode = window.ImageDecoder.prototype.decode;
    window.ImageDecoder.prototype.decode = function(...a) { return later(decode.apply(this, a)); };
  }
  // The page reads an unpacked tile as a Response's bytes.
  const bytes = Response.prototype.arrayBuffer;
  Response.prototype.arrayBuffer = function(...a) { return later(bytes.apply(this, a)); };
}

// Moves the compass card through a feed of headings, 60 a second, until stopped.
function turnCompass() {
  let heading = 0;
  const timer = setInterval(() => {
    heading = (heading + 3) % 360;
    feed.send(`heading_magnetic=${heading},heading_indicated=${heading}`).catch(() => {});
  }, 1000 / 60);
  return () => clearInterval(timer);
}

// Both pages show the same picture: polled, as a frame may reach one first.
async function samePicture(a, b) {
  let fa;
  let fb;
  for (let i = 0; i < 100; i += 1) {
    [fa, fb] = await Promise.all([a.evaluate(fingerprint), b.evaluate(fingerprint)]);
    if (fa === fb) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(fa, fb);
}

test('the three ways of decoding tiles make the same picture', async () => {
  const pages = [];
  try {
    for (const way of ways) {
      const page = await open({take: way.take});
      pages.push(page);
      assert.equal(await page.evaluate(() => window.panelStats.decoder), way.decoder);
    }
    await feed.send('heading_magnetic=123,heading_indicated=123');
    await samePicture(pages[0], pages[1]);
    await samePicture(pages[0], pages[2]);
    for (const page of pages) assert.ok(await page.evaluate(() => window.panelStats.tiles > 0));
  } finally {
    for (const page of pages) await page.context().close();
  }
});

for (const way of ways) {
  test(`decoding slower than frames come (${way.decoder}), every cell keeps moving`, async () => {
    // Each decode takes 150 ms; frames come every 33 ms. A page that drew a
    // tile only while no newer one of its cell had come would draw nothing
    // until the motion stopped.
    const slow = await open({take: way.take, delay: 150});
    const stop = turnCompass();
    try {
      await new Promise((r) => setTimeout(r, 500));
      const seen = await slow.evaluate(async (fp) => {
        const f = new Function(`return (${fp})()`);
        const before = window.panelStats.tiles;
        const pictures = new Set();
        for (let i = 0; i < 20; i += 1) {
          pictures.add(f());
          await new Promise((r) => setTimeout(r, 100));
        }
        return {pictures: pictures.size, tiles: window.panelStats.tiles - before,
          skipped: window.panelStats.skipped};
      }, fingerprint.toString());
      // About six tiles of a cell a second get through: the card moves on the
      // page while it turns, and older tiles are skipped.
      assert.ok(seen.pictures >= 5, JSON.stringify(seen));
      assert.ok(seen.tiles >= 10, JSON.stringify(seen));
      assert.ok(seen.skipped > 0, JSON.stringify(seen));
    } finally {
      stop();
    }
    // Once the panel rests, the slow page ends on the newest picture.
    const quick = await open();
    try {
      await samePicture(slow, quick);
    } finally {
      await slow.context().close();
      await quick.context().close();
    }
  });
}
