// The live panel in Debian's headless chromium: `npm test` here, with
// PANELHOST pointing at the built binary (tools/run_tests.sh sets it).
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {createInterface} from 'node:readline';
import {chromium} from 'playwright-core';

const exe = process.env.PANELHOST || join(import.meta.dirname, '../../build/default/bin/panelhost');

function serve(args) {
  const child = spawn(exe, ['serve', ...args], {stdio: ['ignore', 'pipe', 'inherit']});
  return new Promise((resolve, reject) => {
    const lines = createInterface({input: child.stdout});
    lines.once('line', (url) => resolve({child, url: url.trim()}));
    child.once('exit', (code) => reject(new Error('panelhost serve ended: ' + code)));
  });
}

let browser;
let profile;
let server;
before(async () => {
  profile = mkdtempSync(join(tmpdir(), 'panelhost-chromium-'));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: {width: 1000, height: 900},
  });
  server = await serve(['--listen', '127.0.0.1:0', '--rate', '30']);
});
after(async () => {
  await browser?.close();
  server?.child.kill('SIGTERM');
  rmSync(profile, {recursive: true, force: true});
});

async function pixel(page, x, y) {
  // Panel pixel (x, y) as the page's picture holds it.
  return page.evaluate(([x, y]) => {
    const c = document.getElementById('picture');
    const s = c.width / window.panelState.width;
    const d = c.getContext('2d').getImageData(Math.floor(x * s), Math.floor(y * s), 1, 1).data;
    return (d[0] << 16) | (d[1] << 8) | d[2];
  }, [x, y]);
}

test('the page shows the panel, and night lighting dims it', async () => {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.panelStats.frames > 0);
  await page.evaluate(async () => { window.panelState = await (await fetch('/api/state')).json(); });
  // The panel's own background colour in its top-left corner, as panel.cfg gives it.
  const day = await pixel(page, 2, 2);
  assert.notEqual(day, 0);
  await page.click('#night');
  await page.waitForFunction(() => window.panelStats.frames > 1);
  await page.waitForFunction(async () => (await (await fetch('/api/state')).json()).night === true);
  await page.waitForFunction((d) => {
    const c = document.getElementById('picture');
    const p = c.getContext('2d').getImageData(2, 2, 1, 1).data;
    return ((p[0] << 16) | (p[1] << 8) | p[2]) !== d;
  }, day);
  await page.click('#night');
  await page.close();
});

test('/gauge/pfd shows that gauge alone, without the toolbar', async () => {
  const page = await browser.newPage();
  await page.goto(server.url.replace(/\/(\?|$)/, '/gauge/pfd$1'));
  await page.waitForFunction(() => window.panelStats.frames > 0);
  assert.equal(await page.isVisible('#toolbar'), false);
  const box = await page.locator('#view').boundingBox();
  const state = await page.evaluate(async () => (await fetch('/api/state')).json());
  const pfd = state.gauges.find((g) => g.entry === 'pfd');
  // The view keeps the gauge's proportions and fills the window one way.
  assert.ok(Math.abs(box.width / box.height - pfd.width / pfd.height) < 0.02);
  assert.ok(Math.abs(box.height - 900) < 2 || Math.abs(box.width - 1000) < 2);
  await page.close();
});

test('off loopback, nothing is served without the token', async () => {
  const guarded = await serve(['--listen', '127.0.0.2:0']);
  try {
    assert.match(guarded.url, /\?token=[0-9a-f]{32}$/);
    const page = await browser.newPage();
    const bare = guarded.url.replace(/\?token=.*$/, '');
    assert.equal((await page.goto(bare)).status(), 401);
    assert.equal((await page.goto(bare + 'api/state')).status(), 401);
    assert.equal((await page.goto(guarded.url)).status(), 200);
    await page.waitForFunction(() => window.panelStats.frames > 0);
    await page.close();
  } finally {
    guarded.child.kill('SIGTERM');
  }
});
