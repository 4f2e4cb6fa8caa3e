// What the browser tests share: the panelhost under test and a server of it.
import {spawn} from 'node:child_process';
import {createSocket} from 'node:dgram';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {createInterface} from 'node:readline';
import {chromium} from 'playwright-core';

export const exe =
    process.env.PANELHOST || join(import.meta.dirname, '../../build/default/bin/panelhost');

// `panelhost serve ARGS`, once it has printed its address (its first line).
export function serve(args) {
  const child = spawn(exe, ['serve', ...args], {stdio: ['ignore', 'pipe', 'inherit']});
  return new Promise((resolve, reject) => {
    const lines = createInterface({input: child.stdout});
    lines.once('line', (url) => resolve({child, url: url.trim()}));
    child.once('exit', (code) => reject(new Error('panelhost serve ended: ' + code)));
  });
}

// A UDP port free on loopback, and a sender of datagrams to it.
export async function udpFeed() {
  const probe = createSocket('udp4');
  await new Promise((resolve) => probe.bind(0, '127.0.0.1', resolve));
  const port = probe.address().port;
  probe.close();
  const sender = createSocket('udp4');
  const send = (text) => new Promise((resolve, reject) =>
    sender.send(text, port, '127.0.0.1', (e) => e ? reject(e) : resolve()));
  return {port, send, close: () => sender.close()};
}

// Debian's chromium, headless, without a GPU and quiet on the network.
export const chromiumOptions = {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
};

// A browser (`launch`), or one persistent context on a profile of its own
// that `close` removes with it (`launchPersistent`), with `options` added.
export const launch = (options = {}) => chromium.launch({...chromiumOptions, ...options});
export async function launchPersistent(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'panelhost-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {...chromiumOptions, ...options});
  const close = context.close.bind(context);
  context.close = async () => {
    try {
      await close();
    } finally {
      rmSync(profile, {recursive: true, force: true});
    }
  };
  return context;
}
