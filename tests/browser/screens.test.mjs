// Pages at their own size: gauge pages at two device pixel ratios, the screens
// of a layout, kiosk mode and the phone page, in Debian's headless chromium.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {launch, serve} from './support.mjs';

let browser;
let server;
let dir;
before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'panelhost-screens-'));
  // Two screens that both show radio_1.
  writeFileSync(join(dir, 'screens.cfg'),
      'screen left fit\nradio_1\n\nscreen both\nradio_1 0 0 362 288\nradio_2 362 0 362 288\n');
  browser = await launch();
  // The all-zero start (radios dark): the screens test lights radio_1 itself.
  server = await serve(['--listen', '127.0.0.1:0', '--rate', '30', '--start', 'zero',
    '--screens', join(dir, 'screens.cfg')]);
});
after(async () => {
  await browser?.close();
  server?.child.kill('SIGTERM');
  rmSync(dir, {recursive: true, force: true});
});

const at = (path) => server.url.replace(/\/(\?|$)/, path + '$1');

// Contexts bypass the page's Content-Security-Policy: the tests' own waits
// evaluate strings, which the policy forbids (live.test.mjs checks the page
// under it).
async function open(path, context) {
  const page = await context.newPage();
  await page.goto(at(path));
  return page;
}

// The picture's backing size, its size on the page in CSS pixels, and how
// sharp its edges are: of the neighbour pairs that differ at all (luminance
// step above 24), the share that jumps by more than 96 in one pixel. A
// picture scaled up as a bitmap spreads each edge over several pixels.
function pictureFigures(upscale) {
  const c = document.getElementById('picture');
  const r = c.getBoundingClientRect();
  let source = c;
  if (upscale) {
    source = document.createElement('canvas');
    source.width = c.width * upscale;
    source.height = c.height * upscale;
    const x = source.getContext('2d');
    x.imageSmoothingEnabled = true;
    x.imageSmoothingQuality = 'high';
    x.drawImage(c, 0, 0, source.width, source.height);
  }
  const d = source.getContext('2d').getImageData(0, 0, source.width, source.height).data;
  let edges = 0;
  let steep = 0;
  const luma = (i) => d[i] * 0.3 + d[i + 1] * 0.59 + d[i + 2] * 0.11;
  for (let y = 0; y < source.height; ++y) {
    for (let x = 0; x + 1 < source.width; ++x) {
      const i = (y * source.width + x) * 4;
      const step = Math.abs(luma(i) - luma(i + 4));
      if (step > 24) edges += 1;
      if (step > 96) steep += 1;
    }
  }
  return {width: c.width, height: c.height, cssWidth: r.width, cssHeight: r.height,
    sharp: steep / Math.max(1, edges)};
}

test('a gauge page is drawn at its own device pixels, crisp at two pixel ratios', async () => {
  const figures = {};
  for (const ratio of [1, 2]) {
    const context = await browser.newContext({bypassCSP: true, viewport: {width: 600, height: 500},
      deviceScaleFactor: ratio});
    const page = await open('/gauge/standby_combi', context);
    const state = await page.evaluate(async () => (await fetch('/api/state')).json());
    const g = state.gauges.find((x) => x.entry === 'standby_combi');
    const s = Math.min(600 * ratio / g.width, 500 * ratio / g.height);
    const want = {width: Math.round(g.width * s), height: Math.round(g.height * s)};
    await page.waitForFunction((w) => {
      const c = document.getElementById('picture');
      return window.panelStats.frames > 0 && c.width === w.width && c.height === w.height;
    }, want, {polling: 100});
    const f = await page.evaluate(pictureFigures, 0);
    // One picture pixel is one device pixel.
    assert.ok(Math.abs(f.cssWidth * ratio - f.width) <= 1, JSON.stringify(f));
    assert.ok(Math.abs(f.cssHeight * ratio - f.height) <= 1, JSON.stringify(f));
    figures[ratio] = f;
    if (ratio === 1) figures.upscaled = await page.evaluate(pictureFigures, 2);
    await context.close();
  }
  // Drawn at twice the size, the edges stay as steep as at 1; the 1x picture
  // merely enlarged loses them.
  assert.ok(figures[2].sharp > figures.upscaled.sharp * 1.3, JSON.stringify(figures));
  assert.ok(figures[2].sharp > figures[1].sharp * 0.75, JSON.stringify(figures));
});

// Page coordinates of pixel (x, y) of a gauge on a screen page.
async function screenPoint(page, entry, x, y) {
  return page.evaluate(([entry, x, y]) => {
    const view = document.getElementById('view');
    const f = Number(view.dataset.cssScale);
    const r = view.getBoundingClientRect();
    const info = window.panelView;
    const it = info.items.find((i) => i.entry === entry);
    return {x: r.left + (it.x + (x + 0.5) * it.scale_x) * f,
      y: r.top + (it.y + (y + 0.5) * it.scale_y) * f};
  }, [entry, x, y]);
}

// How much of a gauge's screen area (gauge pixels x, y, w, h) is lit green.
function litPixels([entry, x, y, w, h]) {
  const it = window.panelView.items.find((i) => i.entry === entry);
  const c = document.getElementById('picture');
  const d = c.getContext('2d').getImageData(Math.floor(it.x + x * it.scale_x),
      Math.floor(it.y + y * it.scale_y), Math.floor(w * it.scale_x),
      Math.floor(h * it.scale_y)).data;
  let n = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i + 1] > 120 && d[i + 1] > d[i] + 40) n += 1;
  return n;
}
const green = (page, entry, x, y, w, h) => page.evaluate(litPixels, [entry, x, y, w, h]);

// Waits until the lit part of the gauge's screen, n, makes `condition` true.
function waitGreen(page, entry, condition) {
  return page.waitForFunction(([entry, c, f]) => {
    const n = new Function('return ' + f)()([entry, 24, 9, 106, 118]);
    return new Function('n', 'return ' + c)(n);
  }, [entry, condition, litPixels.toString()], {polling: 100});
}

test('two screens of one layout show one panel: a click on one changes the other', async () => {
  const context = await browser.newContext({bypassCSP: true, viewport: {width: 800, height: 500}});
  const left = await open('/screen/left', context);
  const both = await open('/screen/both', context);
  for (const page of [left, both]) {
    await page.waitForFunction(() => window.panelStats.frames > 0 && window.panelView);
  }
  // Each screen has its own picture: the one gauge fills the first.
  const sizes = await Promise.all([left, both].map((p) => p.evaluate(() => {
    const c = document.getElementById('picture');
    return [c.width, c.height, window.panelView.items.length];
  })));
  assert.equal(sizes[0][2], 1);
  assert.equal(sizes[1][2], 2);
  assert.equal(await green(both, 'radio_1', 24, 9, 106, 118), 0);
  // radio_1's on/off area, clicked on the first screen, lights it on the second.
  const p = await screenPoint(left, 'radio_1', 158, 8);
  await left.mouse.click(p.x, p.y);
  await waitGreen(both, 'radio_1', 'n > 50');
  assert.equal(await green(both, 'radio_2', 24, 9, 106, 118), 0);
  // Off again, from the second screen: dark on the first.
  await waitGreen(left, 'radio_1', 'n > 50');
  const q = await screenPoint(both, 'radio_1', 158, 8);
  await both.mouse.click(q.x, q.y);
  await waitGreen(left, 'radio_1', 'n === 0');
  await context.close();
});

test('kiosk mode hides the toolbar; the menu lists the screens', async () => {
  const context = await browser.newContext({bypassCSP: true, viewport: {width: 800, height: 500}});
  const plain = await open('/screen/left', context);
  await plain.waitForFunction(() => window.panelStats.frames > 0);
  assert.equal(await plain.isVisible('#toolbar'), true);
  const menu = await plain.$$eval('#gauge-link option', (os) => os.map((o) => o.value));
  assert.ok(menu.includes('/screen/left') && menu.includes('/screen/both'), menu.join(' '));
  assert.ok(menu.includes('/gauge/pfd'));
  const kiosk = await open('/screen/left?kiosk', context);
  await kiosk.waitForFunction(() => window.panelStats.frames > 0);
  assert.equal(await kiosk.isVisible('#toolbar'), false);
  // The picture takes the whole window.
  const box = await kiosk.locator('#view').boundingBox();
  assert.ok(Math.abs(box.width - 800) < 2 || Math.abs(box.height - 500) < 2, JSON.stringify(box));
  await context.close();
});

test('on a phone the panel fits the width, at the phone\'s device pixels', async () => {
  const context = await browser.newContext({bypassCSP: true, viewport: {width: 390, height: 844},
    deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  const page = await open('/', context);
  await page.waitForFunction(() => window.panelStats.frames > 0 &&
      document.getElementById('picture').width === 1170, null, {polling: 100});
  const box = await page.locator('#view').boundingBox();
  assert.ok(Math.abs(box.width - 390) < 1, JSON.stringify(box));
  // The gauge menu is on screen, one tap away.
  const menu = await page.locator('#gauge-link').boundingBox();
  assert.ok(menu && menu.x >= 0 && menu.x + menu.width <= 390 && menu.y < 100, JSON.stringify(menu));
  await context.close();
});

test('kiosk keeps the display awake, and asks again when the device wakes', async () => {
  const context = await browser.newContext({bypassCSP: true, viewport: {width: 800, height: 500}});
  // A stand-in for the browser's wake lock: counts requests; its lock can be
  // released as the system releases it when the device sleeps.
  await context.addInitScript(() => {
    window.wakeRequests = 0;
    Object.defineProperty(navigator, 'wakeLock', {value: {request: async (type) => {
      window.wakeRequests += type === 'screen' ? 1 : 0;
      const lock = new EventTarget();
      lock.release = async () => lock.dispatchEvent(new Event('release'));
      window.wakeLockHeld = lock;
      return lock;
    }}});
  });
  const page = await context.newPage();
  await page.goto(at('/screen/left?kiosk'));
  await page.waitForFunction(() => window.panelStats.frames > 0 && window.wakeRequests === 1,
      null, {polling: 100});
  // Asleep and awake again: the lock is gone, the page takes a new one.
  await page.evaluate(async () => {
    await window.wakeLockHeld.release();
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForFunction(() => window.wakeRequests === 2, null, {polling: 100});
  // A page that is not a kiosk leaves the display alone.
  const plain = await context.newPage();
  await plain.goto(at('/screen/left'));
  await plain.waitForFunction(() => window.panelStats.frames > 0, null, {polling: 100});
  assert.equal(await plain.evaluate(() => window.wakeRequests), 0);
  await context.close();

  // A browser without a wake lock (plain http from another machine): the
  // kiosk says the display may sleep.
  const bare = await browser.newContext({bypassCSP: true, viewport: {width: 800, height: 500}});
  await bare.addInitScript(() => { delete Navigator.prototype.wakeLock; });
  const kiosk = await bare.newPage();
  await kiosk.goto(at('/screen/left?kiosk'));
  await kiosk.waitForFunction(() => window.panelStats.frames > 0, null, {polling: 100});
  assert.match(await kiosk.locator('#notice').textContent(), /This display may sleep/);
  assert.ok(await kiosk.isVisible('#notice'));
  await bare.close();
});

test('on a phone a tap clicks; a pinch zooms and a pan moves the panel, neither clicks', async () => {
  const context = await browser.newContext({bypassCSP: true, viewport: {width: 390, height: 844},
    deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  const page = await context.newPage();
  // Counts the presses the page sends.
  await page.addInitScript(() => {
    window.presses = 0;
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function(data) {
      if (typeof data === 'string' && JSON.parse(data).t === 'down') window.presses += 1;
      return send.call(this, data);
    };
  });
  await page.goto(at('/'));
  await page.waitForFunction(() => window.panelStats.frames > 0 &&
      document.getElementById('picture').width === 1170, null, {polling: 100});
  // radio_1's on/off area in the page's CSS pixels, and how much of its
  // screen (gauge pixels 24, 9, 106 x 118) is lit green in the picture.
  const radio = await page.evaluate(async () => {
    const s = await (await fetch('/api/state')).json();
    const g = s.gauges.find((x) => x.entry === 'radio_1');
    return {g, panelWidth: s.width};
  });
  const lit = () => page.evaluate(({g, panelWidth}) => {
    const c = document.getElementById('picture');
    const k = c.width / panelWidth;
    const sx = g.scale_x;
    const sy = g.scale_y;
    const d = c.getContext('2d').getImageData(Math.floor((g.x + 24 * sx) * k),
        Math.floor((g.y + 9 * sy) * k), Math.floor(106 * sx * k), Math.floor(118 * sy * k)).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i + 1] > 120 && d[i + 1] > d[i] + 40) n += 1;
    return n;
  }, radio);
  const point = await page.evaluate(({g}) => {
    const view = document.getElementById('view');
    const f = Number(view.dataset.cssScale);
    const r = view.getBoundingClientRect();
    const sx = g.scale_x;
    const sy = g.scale_y;
    return {x: r.left + (g.x + 158.5 * sx) * f, y: r.top + (g.y + 8.5 * sy) * f};
  }, radio);
  assert.equal(await lit(), 0);
  const cdp = await context.newCDPSession(page);
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  // A tap: pressed when the finger lifts.
  await touch('touchStart', [point]);
  await touch('touchEnd', []);
  await page.waitForFunction(({g, panelWidth}) => {
    const c = document.getElementById('picture');
    const k = c.width / panelWidth;
    const d = c.getContext('2d').getImageData(Math.floor(g.x * k), Math.floor(g.y * k),
        Math.ceil(g.width * k), Math.ceil(g.height * k)).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i + 1] > 120 && d[i + 1] > d[i] + 40) n += 1;
    return n > 50;
  }, radio, {polling: 100});
  assert.equal(await page.evaluate(() => window.presses), 1);
  // Two fingers apart: the page zooms in, nothing is pressed. (Touch points
  // one move at a time, as a finger gives them; chromium's synthetic gestures
  // do not reach a headless page.)
  const {x, y} = point;
  await touch('touchStart', [{x: x - 15, y, id: 1}, {x: x + 15, y, id: 2}]);
  for (let i = 1; i <= 10; ++i) {
    await touch('touchMove', [{x: x - 15 - i * 8, y, id: 1}, {x: x + 15 + i * 8, y, id: 2}]);
  }
  await touch('touchEnd', []);
  await page.waitForFunction(() => window.visualViewport.scale > 1.5, null, {polling: 100});
  const before = await page.evaluate(() => [visualViewport.pageLeft, visualViewport.pageTop]);
  // One finger dragged across the zoomed panel moves it, and presses nothing.
  await touch('touchStart', [{x: 200, y: 500, id: 3}]);
  for (let i = 1; i <= 10; ++i) await touch('touchMove', [{x: 200 - i * 12, y: 500 - i * 12, id: 3}]);
  await touch('touchEnd', []);
  await page.waitForFunction((b) => visualViewport.pageLeft !== b[0] || visualViewport.pageTop !== b[1],
      before, {polling: 100});
  assert.equal(await page.evaluate(() => window.presses), 1);
  assert.ok(await lit() > 50, 'the pinch or the pan switched the radio off');
  await context.close();
});
