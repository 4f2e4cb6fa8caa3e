// How the page turns tile messages into pixels, in Debian's headless chromium:
// both ways of decoding give the same picture, and a page that decodes more
// slowly than frames come keeps every cell moving.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {chromium} from 'playwright-core';
import {serve, udpFeed} from './support.mjs';

let browser;
let server;
let feed;
before(async () => {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  feed = await udpFeed();
  server = await serve(['--listen', '127.0.0.1:0', '--rate', '30', '--udp', '127.0.0.1:' + feed.port]);
});
after(async () => {
  await browser?.close();
  feed?.close();
  server?.child.kill('SIGTERM');
});

// A page of the panel; `setup` runs in it before the page's own script.
async function open(options = {}) {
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

// Runs in a page before its own script: `noDecoder` takes ImageDecoder away,
// so tiles are decoded the other way (as on a page served neither from
// loopback nor over https); `delay` makes every decode of a tile that many ms
// longer.
function setup({noDecoder, delay}) {
  if (noDecoder) delete window.ImageDecoder;
  if (!delay) return;
  const later = (p) => p.then((v) => new Promise((r) => setTimeout(() => r(v), delay)));
  const bitmap = window.createImageBitmap;
  window.createImageBitmap = (...a) => later(bitmap.apply(window, a));
  if (window.ImageDecoder) {
    const decode = window.ImageDecoder.prototype.decode;
    window.ImageDecoder.prototype.decode = function(...a) { return later(decode.apply(this, a)); };
  }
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

test('tiles decoded by ImageDecoder and from Blobs make the same picture', async () => {
  const decoder = await open();
  const blobs = await open({noDecoder: true});
  try {
    assert.equal(await decoder.evaluate(() => window.panelStats.decoder), 'ImageDecoder');
    assert.equal(await blobs.evaluate(() => window.panelStats.decoder), 'createImageBitmap');
    await feed.send('heading_magnetic=123,heading_indicated=123');
    await samePicture(decoder, blobs);
    assert.ok(await decoder.evaluate(() => window.panelStats.tiles > 0));
  } finally {
    await decoder.context().close();
    await blobs.context().close();
  }
});

for (const noDecoder of [false, true]) {
  const how = noDecoder ? 'from Blobs' : 'by ImageDecoder';
  test(`decoding slower than frames come (${how}), every cell keeps moving`, async () => {
    // Each decode takes 150 ms; frames come every 33 ms. A page that drew a
    // tile only while no newer one of its cell had come would draw nothing
    // until the motion stopped.
    const slow = await open({noDecoder, delay: 150});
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
