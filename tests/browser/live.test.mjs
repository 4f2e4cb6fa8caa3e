// The live panel in Debian's headless chromium: `npm test` here, with
// PANELHOST pointing at the built binary (tools/run_tests.sh sets it).
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {connect} from 'node:net';
import {launch, launchPersistent, serve, udpFeed} from './support.mjs';

let browser;
let server;
before(async () => {
  browser = await launchPersistent({
    viewport: {width: 1000, height: 900},
    // The tests' own waits evaluate strings, which the page's policy forbids;
    // one test below loads the page under its policy.
    bypassCSP: true,
  });
  server = await serve(['--listen', '127.0.0.1:0', '--rate', '30']);
});
after(async () => {
  await browser?.close();
  server?.child.kill('SIGTERM');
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

test('the page works under its own Content-Security-Policy', async () => {
  const strict = await launch();
  try {
    const page = await strict.newPage();
    const violations = [];
    page.on('console', (m) => {
      if (/Content Security Policy/i.test(m.text())) violations.push(m.text());
    });
    const res = await page.goto(server.url);
    assert.match(res.headers()['content-security-policy'], /frame-ancestors 'none'/);
    // Polled from outside the page: evaluating a string in it is what the policy forbids.
    let frames = 0;
    for (let i = 0; i < 200 && frames === 0; i++) {
      frames = await page.evaluate(() => window.panelStats.frames);
      if (!frames) await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(frames > 0);
    const state = await page.evaluate(async () => (await fetch('/api/state')).json());
    assert.ok(state.width > 0);
    assert.deepEqual(violations, []);
  } finally {
    await strict.close();
  }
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
    // With its cookie, the page drops the token from the address; a reload
    // still works.
    await page.waitForFunction(() => !location.search.includes('token'));
    assert.equal(new URL(page.url()).search, '');
    assert.equal((await page.reload()).status(), 200);
    await page.waitForFunction(() => window.panelStats.frames > 0);
    // A browser refused gets a page that says what to do.
    const other = await browser.newPage();
    await other.context().clearCookies();
    const refused = await other.goto(bare);
    assert.equal(refused.status(), 401);
    assert.match(await other.textContent('body'), /access token/);
    await other.close();
    await page.close();
  } finally {
    guarded.child.kill('SIGTERM');
  }
});

test('after the server restarts, the page reconnects by itself', async () => {
  const first = await serve(['--listen', '127.0.0.1:0', '--rate', '30']);
  const port = new URL(first.url).port;
  const page = await browser.newPage();
  let second;
  try {
    await page.goto(first.url);
    await page.waitForFunction(() => window.panelStats.frames > 0);
    const ended = new Promise((resolve) => first.child.once('exit', resolve));
    first.child.kill('SIGTERM');
    await ended;
    await page.waitForFunction(() => !window.panelStats.connected &&
        /reconnecting/.test(document.getElementById('status').textContent));
    second = await serve(['--listen', '127.0.0.1:' + port, '--rate', '30']);
    const drawn = await page.evaluate(() => window.panelStats.frames);
    await page.waitForFunction((n) => window.panelStats.connected && window.panelStats.frames > n,
        drawn, {timeout: 30000});
    assert.equal(await page.isVisible('#status'), false);
  } finally {
    await page.close();
    first.child.kill('SIGTERM');
    second?.child.kill('SIGTERM');
  }
});

// ---------------------------------------------------------------------------
// Tests that change the panel's state run on a server of their own.

async function withServer(args, body) {
  // These tests script the panel from the all-zero start (radios and screens
  // dark), as render and inspect do; serve's own default is the quiet start.
  const own = await serve(['--listen', '127.0.0.1:0', '--rate', '30', '--start', 'zero', ...args]);
  const page = await browser.newPage();
  try {
    await page.goto(own.url);
    await page.waitForFunction(() => window.panelStats.frames > 0);
    await page.evaluate(async () => {
      window.panelState = await (await fetch('/api/state')).json();
    });
    await body(page, own);
  } finally {
    await page.close();
    own.child.kill('SIGTERM');
  }
}

const api = (page, path) => page.evaluate(async (p) => (await fetch('/api/' + p)).json(), path);
const post = (page, path, body) => page.evaluate(async ([p, b]) => {
  const res = await fetch('/api/' + p, {method: 'POST', headers: {'Content-Type': 'application/json'},
    body: JSON.stringify(b)});
  return res.status;
}, [path, body]);

async function variable(page, name) {
  const vars = await api(page, 'variables');
  return vars.variables.find((v) => v.name === name).value;
}

// Waits until the variable's value `v` makes `condition` (an expression) true.
async function waitVariable(page, name, condition) {
  await page.waitForFunction(async ([n, c]) => {
    const vars = await (await fetch('/api/variables')).json();
    return new Function('v', 'return ' + c)(vars.variables.find((v) => v.name === n).value);
  }, [name, condition], {polling: 100});
}

// A gauge's rectangle in panel pixels: gauge pixel (x, y) w x h of `entry`.
async function gaugeRect(page, entry, x, y, w, h) {
  const state = await api(page, 'state');
  const g = state.gauges.find((g) => g.entry === entry);
  return {x: g.x + x * g.scale_x, y: g.y + y * g.scale_y, w: w * g.scale_x, h: h * g.scale_y};
}

// A signature of a panel rectangle as the page's picture holds it: the sum of
// its channels and a hash of its pixels.
function regionSignature(r) {
  const c = document.getElementById('picture');
  const s = c.width / window.panelState.width;
  const d = c.getContext('2d').getImageData(Math.floor(r.x * s), Math.floor(r.y * s),
      Math.max(1, Math.floor(r.w * s)), Math.max(1, Math.floor(r.h * s))).data;
  let sum = 0;
  let hash = 2166136261;
  let green = 0;
  for (let i = 0; i < d.length; i += 4) {
    sum += d[i] + d[i + 1] + d[i + 2];
    if (d[i + 1] > 120 && d[i + 1] > d[i] + 40) green += 1;
    hash = Math.imul(hash ^ (d[i] | d[i + 1] << 8 | d[i + 2] << 16), 16777619) >>> 0;
  }
  return {sum, hash, green, pixels: d.length / 4};
}

const region = (page, r) => page.evaluate(regionSignature, r);

// Waits until the rectangle's pixels differ from `before` and `condition` (an
// expression of `now`, the new signature) holds.
async function waitRegionChange(page, r, before, condition = 'true') {
  await page.waitForFunction(([r, before, c, sig]) => {
    const now = new Function('return ' + sig)()(r);
    return now.hash !== before.hash && new Function('now', 'return ' + c)(now);
  }, [r, before, condition, regionSignature.toString()], {polling: 100});
  return region(page, r);
}

// Page coordinates of panel pixel (x, y) (its centre).
async function pagePoint(page, x, y) {
  return page.evaluate(([x, y]) => {
    const view = document.getElementById('view');
    const f = Number(view.dataset.cssScale);
    const r = view.getBoundingClientRect();
    return {x: r.left + (x + 0.5) * f, y: r.top + (y + 0.5) * f};
  }, [x, y]);
}

// A left click of the mouse on gauge pixel (x, y), through the page.
async function clickGauge(page, entry, x, y) {
  const r = await gaugeRect(page, entry, x, y, 1, 1);
  const p = await pagePoint(page, r.x + r.w / 2 - 0.5, r.y + r.h / 2 - 0.5);
  const before = await api(page, 'state');
  await page.mouse.click(p.x, p.y);
  // Applied once the panel has cycled after it: the page's own acknowledgement.
  await page.waitForFunction((n) => window.panelStats.lastFrame > n, before.frame);
}

test("clicking radio_1's on/off area lights its screen", async () => {
  await withServer([], async (page) => {
    const screen = await gaugeRect(page, 'radio_1', 24, 9, 106, 118);
    const dark = await region(page, screen);
    assert.equal(dark.green, 0);
    await clickGauge(page, 'radio_1', 158, 8);
    // The readouts show in green on the screen.
    const lit = await waitRegionChange(page, screen, dark, 'now.green > 50');
    assert.ok(lit.sum > dark.sum);
    // And off again.
    await clickGauge(page, 'radio_1', 158, 8);
    await waitRegionChange(page, screen, lit, 'now.green === 0');
  });
});

test('a COM tuning click changes the readout', async () => {
  await withServer([], async (page) => {
    await clickGauge(page, 'radio_1', 158, 8);  // screen on
    await clickGauge(page, 'radio_1', 8, 30);   // the COM line
    const screen = await gaugeRect(page, 'radio_1', 24, 9, 106, 118);
    await waitRegionChange(page, screen, {hash: 0}, 'now.green > 50');
    const preset = await variable(page, 'com1_preset_bcd');
    const before = await region(page, screen);
    await clickGauge(page, 'radio_1', 141, 115);  // whole megahertz up
    await waitVariable(page, 'com1_preset_bcd', 'v !== 0');
    assert.notEqual(await variable(page, 'com1_preset_bcd'), preset);
    await waitRegionChange(page, screen, before);
    const events = await api(page, 'events?after=0');
    assert.ok(events.events.some((e) => e.name === 'com1_preset_mhz_inc'));
    // The drawer lists each event once, however its refreshes overlap.
    await page.click('#drawer-toggle');
    for (let i = 0; i < 20; i++) {
      await page.evaluate(() => document.getElementById('filter').dispatchEvent(new Event('input')));
    }
    await clickGauge(page, 'radio_1', 141, 115);
    await page.waitForFunction((n) => document.querySelectorAll('#events li').length > n,
        events.events.length);
    const listed = await page.evaluate(() =>
      [...document.querySelectorAll('#events li')].map((li) => li.value));
    assert.equal(new Set(listed).size, listed.length);
  });
});

test('a variable edited in the drawer turns the compass card', async () => {
  await withServer([], async (page) => {
    const card = await gaugeRect(page, 'compass', 0, 0, 180, 180);
    const before = await region(page, card);
    await page.click('#drawer-toggle');
    const input = page.locator('#variables tr[data-name="heading_magnetic"] input[type=number]');
    await input.waitFor();
    await input.fill('90');
    await input.press('Enter');
    await waitVariable(page, 'heading_magnetic', 'v === 90');
    await waitRegionChange(page, card, before);
    // The drawer shows the value it now holds.
    await page.waitForFunction(() => document.querySelector(
        '#variables tr[data-name="heading_magnetic"] td.value').textContent === '90');
  });
});

test('a scenario plays from the toolbar and the altitude readout changes', async () => {
  await withServer(['--play', 'flight'], async (page) => {
    await page.waitForSelector('#scenario:not([hidden])');
    assert.equal((await api(page, 'state')).scenario.name, 'flight');
    // Pause, then seek with the slider to the climb.
    await page.click('#play');
    await page.waitForFunction(async () => !(await (await fetch('/api/state')).json()).scenario.playing);
    await page.waitForFunction(() => document.getElementById('play').textContent === 'Play');
    await page.evaluate(() => {
      const seek = document.getElementById('seek');
      seek.value = 150;
      seek.dispatchEvent(new Event('input'));
      seek.dispatchEvent(new Event('change'));
    });
    await page.waitForFunction(async () => {
      const s = (await (await fetch('/api/state')).json()).scenario;
      return !s.playing && Math.abs(s.time - 150) < 0.1;
    });
    // Paused, nothing changes and the page draws nothing: the toolbar says so.
    await page.waitForFunction(() => document.getElementById('fps').textContent === 'still');
    // Climbing out: the altitude tape and its readout move as it plays.
    const altitude = await variable(page, 'altitude');
    await page.click('#play');
    await page.waitForFunction(() => document.getElementById('play').textContent === 'Pause');
    await waitVariable(page, 'altitude', `v > ${altitude} + 20`);
    const tape = await gaugeRect(page, 'pfd', 244, 40, 60, 190);
    const climbing = await region(page, tape);
    await waitVariable(page, 'altitude', `v > ${altitude} + 100`);
    await waitRegionChange(page, tape, climbing);
    // Playing, the toolbar counts the frames the page draws.
    await page.waitForFunction(() => {
      const m = /^([0-9.]+) fps$/.exec(document.getElementById('fps').textContent);
      return m && Number(m[1]) >= 2 && window.panelStats.fps >= 2;
    });
    // Restart: back to the gate.
    await page.click('#restart');
    await page.waitForFunction(async () =>
      (await (await fetch('/api/state')).json()).scenario.time < 5);
    await waitVariable(page, 'altitude', `v < ${altitude}`);
  });
});

test('a stalled client does not slow another', async () => {
  await withServer(['--play', 'flight'], async (page, own) => {
    // A WebSocket client that upgrades and then reads nothing.
    const {port} = new URL(own.url);
    const stalled = connect(Number(port), '127.0.0.1');
    await new Promise((resolve) => stalled.once('connect', resolve));
    stalled.write('GET /ws HTTP/1.1\r\nHost: 127.0.0.1:' + port + '\r\nUpgrade: websocket\r\n' +
        'Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n' +
        'Sec-WebSocket-Version: 13\r\n\r\n');
    await new Promise((resolve) => stalled.once('data', resolve));
    stalled.pause();
    stalled.on('error', () => {});
    try {
      await page.waitForFunction(async () =>
        (await (await fetch('/api/state')).json()).clients === 2);
      // The page goes on getting frames of the playing flight while the other
      // client takes nothing, until the server drops that one.
      const start = await page.evaluate(() => window.panelStats.frames);
      await page.waitForFunction((n) => window.panelStats.frames >= n + 40, start,
          {timeout: 60000});
      await page.waitForFunction(async () =>
        (await (await fetch('/api/state')).json()).clients === 1, null, {timeout: 60000});
      const after = await page.evaluate(() => window.panelStats.frames);
      await page.waitForFunction((n) => window.panelStats.frames >= n + 10, after);
    } finally {
      stalled.destroy();
    }
  });
});

test('UDP datagrams, good and malformed, reach the gauges and the counts show', async () => {
  const feed = await udpFeed();
  await withServer(['--udp', '127.0.0.1:' + feed.port], async (page) => {
    const send = feed.send;
    try {
      await page.waitForSelector('#feed:not([hidden])');
      const card = await gaugeRect(page, 'compass', 0, 0, 180, 180);
      const before = await region(page, card);
      await send('heading_magnetic=270,heading_indicated=270');
      await send('this is not a datagram');
      await send('no_such_variable=1');
      await send('heading_magnetic=north');
      await waitVariable(page, 'heading_magnetic', 'v === 270');
      await waitRegionChange(page, card, before);
      await page.waitForFunction(async () => {
        const f = (await (await fetch('/api/state')).json()).feed;
        return f.datagrams === 4 && f.applied === 1 && f.malformed === 1 &&
            f.unknown_names === 1 && f.not_numbers === 1;
      });
      await page.waitForFunction(() =>
        /^UDP 1\/4 · refused 3$/.test(document.getElementById('feed').textContent));
    } finally {
      feed.close();
    }
  });
});

test('a silent feed shows "no data for N s" over the panel, and data takes it away', async () => {
  const feed = await udpFeed();
  await withServer(['--udp', '127.0.0.1:' + feed.port], async (page) => {
    const send = feed.send;
    const notice = () => page.evaluate(() => {
      const s = document.getElementById('stale');
      return {shown: !s.hidden && s.offsetParent !== null, text: s.textContent};
    });
    try {
      // Nothing has come since the start: stale from the outset.
      await page.waitForFunction(() => !document.getElementById('stale').hidden);
      await send('heading_magnetic=90');
      await waitVariable(page, 'heading_magnetic', 'v === 90');
      await page.waitForFunction(() => document.getElementById('stale').hidden);

      // Two seconds of silence: the notice is back, over the panel, with the age.
      await page.waitForFunction(() => !document.getElementById('stale').hidden, null,
          {polling: 100, timeout: 10000});
      const shown = await notice();
      assert.ok(shown.shown);
      const age = Number(/^no data for (\d+) s$/.exec(shown.text)?.[1]);
      assert.ok(age >= 2, shown.text);
      const stale = (await api(page, 'state')).feed;
      assert.equal(stale.stale, true);
      assert.ok(stale.last_datagram_age >= 2, JSON.stringify(stale));
      // It lies over the panel's picture.
      const box = await page.locator('#stale').boundingBox();
      const view = await page.locator('#view').boundingBox();
      assert.ok(box.x >= view.x && box.x + box.width <= view.x + view.width &&
          box.y >= view.y && box.y + box.height <= view.y + view.height);
      // The count goes on while it stays silent.
      await page.waitForFunction((n) =>
        Number(/(\d+)/.exec(document.getElementById('stale').textContent)?.[1]) > n, age,
      {polling: 100, timeout: 10000});

      // Data again: the notice goes.
      await send('heading_magnetic=180');
      await page.waitForFunction(() => document.getElementById('stale').hidden, null,
          {polling: 100});
      await page.waitForFunction(async () => {
        const f = (await (await fetch('/api/state')).json()).feed;
        return f.datagrams === 2 && !f.stale;
      }, null, {polling: 100});
    } finally {
      feed.close();
    }
  });
});
