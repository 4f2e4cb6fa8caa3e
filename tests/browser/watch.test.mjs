// serve --watch in Debian's headless chromium: a module rebuilt under the
// running server is loaded again and the page says so; a broken rewrite keeps
// the old module running and the page shows the error.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {exe, launchPersistent, serve} from './support.mjs';

const moduleDir = process.env.PANELHOST_MODULE_DIR || join(dirname(exe), '../modules');

let browser;
let folder;
let server;
before(async () => {
  browser = await launchPersistent({viewport: {width: 800, height: 600}, bypassCSP: true});
  folder = mkdtempSync(join(tmpdir(), 'panelhost-watch-'));
  copyFileSync(join(moduleDir, 'compass.gau'), join(folder, 'compass.gau'));
  writeFileSync(join(folder, 'panel.cfg'),
      '[Window00]\nsize_mm=300,300\ngauge00=compass!TARVELO, 0,0\n');
  server = await serve(['--listen', '127.0.0.1:0', '--rate', '30', '--panel', folder, '--watch']);
});
after(async () => {
  await browser?.close();
  server?.child.kill('SIGTERM');
  rmSync(folder, {recursive: true, force: true});
});

const state = (page) => page.evaluate(async () => (await fetch('/api/state')).json());

test('a rebuilt module is reloaded and the page says so; a broken one keeps running', async () => {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.panelStats.frames > 0);
  const built = readFileSync(join(folder, 'compass.gau'));

  // A rebuild: other bytes in the same file.
  writeFileSync(join(folder, 'compass.gau'), Buffer.concat([built, Buffer.alloc(4096)]));
  await page.waitForFunction(() => {
    const n = document.getElementById('notice');
    return !n.hidden && n.textContent === 'compass.gau reloaded';
  }, null, {timeout: 20000});
  let s = await state(page);
  assert.equal(s.watch.reloads, 1);
  assert.equal(s.load_error, '');

  // Cut short: the error is shown, the old module still draws.
  writeFileSync(join(folder, 'compass.gau'), built.subarray(0, 1000));
  await page.waitForFunction(() => {
    const n = document.getElementById('notice');
    return !n.hidden && n.classList.contains('error') && /compass\.gau/.test(n.textContent);
  }, null, {timeout: 20000});
  s = await state(page);
  assert.match(s.load_error, /compass\.gau/);
  assert.equal(s.watch.reloads, 1);
  const frame = s.frame;
  await page.waitForFunction(async (f) =>
    (await (await fetch('/api/state')).json()).frame > f + 5, frame);

  // Built again: loaded, and the error is gone.
  writeFileSync(join(folder, 'compass.gau'), built);
  await page.waitForFunction(() => {
    const n = document.getElementById('notice');
    return !n.classList.contains('error') && n.textContent === 'compass.gau reloaded';
  }, null, {timeout: 20000});
  assert.equal((await state(page)).watch.reloads, 2);
  await page.close();
});
