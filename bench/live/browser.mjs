// Browser figures of a running `panelhost serve` in Debian's headless chromium
// (tools/bench_live.sh starts the server and this). Prints one line of JSON.
//
//   node browser.mjs latency URL [CLICKS]
//     Clicks radio_1's on/off area CLICKS times (default 50), at random
//     moments, and times each from the input event (its timeStamp) to the
//     first animation frame in which the canvas pixels over radio_1 differ
//     from what they were at the press. The page's own counter (press to the
//     drawing of the frame that acknowledges it) is reported beside it.
//
//   node browser.mjs fps URL SECONDS UDP_PORT MOTION_RATE [lan|blobs]
//     Moves the panel through UDP datagrams (heading, attitude, speed and
//     altitude change on every one) and counts, over SECONDS, the frame
//     messages the page drew, the animation frames in which the canvas
//     changed and the tiles drawn and skipped. With `lan` the page has no
//     ImageDecoder, as a page served neither from loopback nor over https,
//     and unpacks its tiles through DecompressionStream; with `blobs` it has
//     neither and decodes them from Blobs.
import dgram from 'node:dgram';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {chromium} from 'playwright-core';

const [mode, url, ...rest] = process.argv.slice(2);
if (!['latency', 'fps'].includes(mode) || !url) {
  console.error('usage: node browser.mjs latency URL [CLICKS] | fps URL SECONDS UDP_PORT RATE [lan|blobs]');
  process.exit(2);
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  if (s.length === 0) return null;
  const i = (s.length - 1) * q;
  const lo = Math.floor(i);
  return s[lo] + (s[Math.min(lo + 1, s.length - 1)] - s[lo]) * (i - lo);
};
const round = (x) => (x === null ? null : Math.round(x * 10) / 10);

async function api(path, body) {
  const init = body === undefined ? {} : {
    method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(body),
  };
  const res = await fetch(new URL('/api/' + path, url), init);
  if (!res.ok) throw new Error(`${path}: ${res.status}`);
  return res.json();
}

const profile = mkdtempSync(join(tmpdir(), 'panelhost-bench-'));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  // The default panel (1440 x 1344) under the toolbar at one picture pixel a
  // device pixel: the page asks for scale 1.
  viewport: {width: 1440, height: 1380},
  deviceScaleFactor: 1,
  // The driver's waits evaluate strings, which the page's policy forbids.
  bypassCSP: true,
});

// Where a click's time goes: the page's WebSocket is watched for the input
// going out and the first frame that acknowledges it coming in.
await browser.addInitScript(() => {
  const trace = window.benchTrace = {sent: [], acked: []};
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (e) => {
        if (!(e.data instanceof ArrayBuffer) || e.data.byteLength < 22) return;
        const ack = new DataView(e.data).getUint32(8, true);
        const last = trace.sent[trace.sent.length - 1];
        if (last && ack >= last.seq && trace.acked.length < trace.sent.length) {
          trace.acked.push(performance.now());
        }
      });
    }
    send(data) {
      if (typeof data === 'string' && data.includes('"t":"down"')) {
        trace.sent.push({seq: JSON.parse(data).seq, t: performance.now()});
      }
      super.send(data);
    }
  };
});

let out;
try {
  const page = await browser.newPage();
  if (mode === 'fps' && ['lan', 'blobs'].includes(rest[3])) {
    await page.addInitScript((blobs) => {
      delete window.ImageDecoder;
      if (blobs) delete window.DecompressionStream;
    }, rest[3] === 'blobs');
  }
  await page.goto(url);
  await page.waitForFunction(() => window.panelStats && window.panelStats.frames > 0);
  out = mode === 'latency' ? await latency(page, Number(rest[0] || 50))
                           : await fps(page, Number(rest[0] || 10), Number(rest[1]),
                                       Number(rest[2] || 60));
  const state = await api('state');
  out.server = {scale: state.scale, cycle_rate: round(state.cycle_rate),
                work_ms: round(state.work_ms), late_cycles: state.late_cycles,
                early_cycles: state.early_cycles};
} finally {
  await browser.close();
  rmSync(profile, {recursive: true, force: true});
}
console.log(JSON.stringify(out));

async function latency(page, clicks) {
  const state = await api('state');
  const radio = state.gauges.find((g) => g.entry === 'radio_1');
  if (!radio) throw new Error('the panel has no radio_1');
  // The on/off area's middle, in gauge pixels.
  const px = radio.x + (158 + 0.5) * radio.scale_x;
  const py = radio.y + (9 + 0.5) * radio.scale_y;
  await page.evaluate(({gauge, width}) => {
    const canvas = document.getElementById('picture');
    const ctx = canvas.getContext('2d');
    const read = () => {
      const s = canvas.width / width;
      return ctx.getImageData(Math.floor(gauge.x * s), Math.floor(gauge.y * s),
                              Math.ceil(gauge.width * s), Math.ceil(gauge.height * s)).data;
    };
    const b = window.bench = {waiting: false, t0: 0, base: null, results: [], steps: []};
    window.addEventListener('pointerdown', (e) => {
      b.t0 = e.timeStamp;
      b.handled = performance.now();
      b.base = read();
      b.own0 = window.panelStats.latencies.length;
      b.waiting = true;
    }, {capture: true});
    const tick = () => {
      if (b.waiting) {
        const now = read();
        let differs = now.length !== b.base.length;
        for (let i = 0; !differs && i < now.length; ++i) differs = now[i] !== b.base[i];
        if (differs) {
          const t = performance.now();
          b.results.push(t - b.t0);
          b.steps.push({input: b.t0, handled: b.handled, seen: t});
          b.waiting = false;
        }
      }
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }, {gauge: radio, width: state.width});
  const point = await page.evaluate(({px, py}) => {
    const view = document.getElementById('view');
    const r = view.getBoundingClientRect();
    const f = Number(view.dataset.cssScale) || 1;
    return {x: r.left + px * f, y: r.top + py * f};
  }, {px, py});
  const own = [];
  for (let i = 0; i < clicks; ++i) {
    // A random moment in the panel's cycle.
    await pause(150 + Math.random() * 250);
    const before = await page.evaluate(() => window.bench.results.length);
    await page.mouse.click(point.x, point.y);
    await page.waitForFunction((n) => window.bench.results.length > n, before, {timeout: 5000});
    // The page's own figure for the same click, when its frame came.
    const o = await page.evaluate(() => {
      const l = window.panelStats.latencies;
      return l.length > window.bench.own0 ? l[l.length - 1] : null;
    });
    if (o !== null) own.push(o);
  }
  const results = await page.evaluate(() => window.bench.results);
  // Medians of the steps: input event to the page's handler, to the input
  // sent, to the acknowledging frame received, to its tiles drawn (the page's
  // counter), to the animation frame that shows them.
  const steps = await page.evaluate(() => window.bench.steps.map((s, i) => ({
    ...s, sent: window.benchTrace.sent[i]?.t, acked: window.benchTrace.acked[i],
  })));
  const med = (f) => round(quantile(steps.map(f).filter((x) => Number.isFinite(x)), 0.5));
  const breakdown = {
    input_to_handler_ms: med((s) => s.handled - s.input),
    handler_to_sent_ms: med((s) => s.sent - s.handled),
    sent_to_frame_received_ms: med((s) => s.acked - s.sent),
    received_to_drawn_ms: round(quantile(own, 0.5) - quantile(steps.map((s) => s.acked - s.sent)
        .filter((x) => Number.isFinite(x)), 0.5)),
    drawn_to_animation_frame_ms: null,
  };
  breakdown.drawn_to_animation_frame_ms = round(quantile(results, 0.5) -
      quantile(own, 0.5) - (breakdown.input_to_handler_ms || 0));
  return {
    mode: 'latency', clicks: results.length,
    median_ms: round(quantile(results, 0.5)), p90_ms: round(quantile(results, 0.9)),
    min_ms: round(Math.min(...results)), max_ms: round(Math.max(...results)),
    page_counter_median_ms: round(quantile(own, 0.5)), page_counter_p90_ms: round(quantile(own, 0.9)),
    breakdown,
  };
}

async function fps(page, seconds, udpPort, rate) {
  await api('named', {display: 1});
  const socket = dgram.createSocket('udp4');
  let n = 0;
  const timer = setInterval(() => {
    const t = n++ / 60;
    const heading = ((t * 9) % 360).toFixed(2);
    const line = `heading_magnetic=${heading},heading_indicated=${heading},` +
        `bank=${(20 * Math.sin(t)).toFixed(2)},pitch=${(5 * Math.sin(t / 2)).toFixed(2)},` +
        `indicated_airspeed=${(200 + 40 * Math.sin(t / 3)).toFixed(1)},` +
        `altitude=${(8000 + 1500 * Math.sin(t / 5)).toFixed(0)},` +
        `vertical_speed=${(1500 * Math.cos(t / 5)).toFixed(0)}`;
    socket.send(line, udpPort, '127.0.0.1');
  }, 1000 / rate);
  try {
    await page.evaluate(() => {
      // An animation frame presents a change when tiles were drawn since the
      // last one.
      const b = window.bench = {presented: 0, seen: 0, counting: false};
      const tick = () => {
        const t = window.panelStats.tiles;
        if (t !== b.seen) {
          b.seen = t;
          if (b.counting) b.presented += 1;
        }
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    await pause(2000);
    const start = await page.evaluate(() => {
      window.bench.counting = true;
      const p = window.panelStats;
      return {frames: p.frames, tiles: p.tiles, skipped: p.skipped, received: p.received,
              messages: p.messages, t: performance.now()};
    });
    await pause(seconds * 1000);
    const end = await page.evaluate(() => {
      window.bench.counting = false;
      const p = window.panelStats;
      return {frames: p.frames, tiles: p.tiles, skipped: p.skipped, received: p.received,
              messages: p.messages, t: performance.now(), presented: window.bench.presented,
              decoder: p.decoder};
    });
    const s = (end.t - start.t) / 1000;
    return {mode: 'fps', decoder: end.decoder, seconds: round(s),
            drawn_fps: round((end.frames - start.frames) / s),
            presented_fps: round(end.presented / s),
            tiles_per_s: round((end.tiles - start.tiles) / s),
            // The tiles drawn a second as whole frames: over the tiles a frame
            // message brought on average. A page that skips tiles moves each
            // part of the picture at this rate.
            whole_fps: round((end.tiles - start.tiles) / s /
                Math.max(1, (end.received - start.received) / Math.max(1, end.messages - start.messages))),
            skipped_per_s: round((end.skipped - start.skipped) / s)};
  } finally {
    clearInterval(timer);
    socket.close();
  }
}
