// What the browser tests share: the panelhost under test and a server of it.
import {spawn} from 'node:child_process';
import {createSocket} from 'node:dgram';
import {join} from 'node:path';
import {createInterface} from 'node:readline';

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
