// The live panel page: tiles in over a WebSocket, clicks out; a toolbar and a
// variables drawer over the JSON API. Served from the panelhost binary.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const picture = $('picture');
  const ctx = picture.getContext('2d');
  const view = $('view');
  const stage = $('stage');

  const gaugeMatch = location.pathname.match(/^\/gauge\/([A-Za-z0-9_.-]+)$/);
  const gaugeEntry = gaugeMatch ? gaugeMatch[1] : null;
  if (gaugeEntry) document.body.classList.add('gauge-only');

  // What the page shows, and figures a test or a benchmark can read.
  const stats = {
    frames: 0,          // frames drawn
    tiles: 0,           // tiles drawn
    fps: 0,
    latencies: [],      // click to changed pixels, ms
    lastFrame: 0,       // the server's frame number last drawn
    connected: false,
    closeReason: '',
  };
  window.panelStats = stats;

  let state = null;      // the last /api/state
  let panel = null;      // {width, height, gauges}
  let area = null;       // the panel rectangle shown: {x, y, width, height}
  let scale = 1;         // picture pixels per panel pixel
  let ws = null;
  let seq = 0;
  const pending = new Map();  // seq -> time sent
  let decoding = Promise.resolve();

  async function api(path, body) {
    const init = body === undefined ? {} : {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify(body),
    };
    const res = await fetch('/api/' + path, init);
    const json = await res.json().catch(() => ({}));
    if (!res.ok) throw new Error(json.error || res.statusText);
    return json;
  }

  function showStatus(text) {
    const s = $('status');
    s.textContent = text;
    s.hidden = !text;
  }

  // Layout: the shown area fits the stage, the picture under it is moved and
  // scaled so one picture pixel is one device pixel when the server renders at
  // the scale asked for.
  function layout() {
    if (!panel) return;
    const w = stage.clientWidth;
    const h = stage.clientHeight;
    const f = Math.min(w / area.width, h / area.height);
    const vw = area.width * f;
    const vh = area.height * f;
    Object.assign(view.style, {
      left: ((w - vw) / 2) + 'px', top: ((h - vh) / 2) + 'px',
      width: vw + 'px', height: vh + 'px',
    });
    Object.assign(picture.style, {
      width: (panel.width * f) + 'px', height: (panel.height * f) + 'px',
      left: (-area.x * f) + 'px', top: (-area.y * f) + 'px',
    });
    view.dataset.cssScale = f;
    // The drawer starts under the toolbar, however many lines it takes.
    $('drawer').style.top = $('toolbar').offsetHeight + 'px';
    askScale(f * (window.devicePixelRatio || 1));
  }

  let askedScale = 0;
  function askScale(s) {
    if (!ws || ws.readyState !== WebSocket.OPEN) return;
    if (Math.abs(s - askedScale) < 0.01) return;
    askedScale = s;
    ws.send(JSON.stringify({t: 'scale', s}));
  }

  // Tiles ------------------------------------------------------------------------

  function onMessage(data) {
    const received = performance.now();
    const bytes = new Uint8Array(data);
    const dv = new DataView(data);
    if (bytes[0] !== 0x50 || bytes[1] !== 0x54 || bytes[2] !== 1) return;
    const restart = (bytes[3] & 1) !== 0;
    const frame = dv.getUint32(4, true);
    const ack = dv.getUint32(8, true);
    const width = dv.getUint16(12, true);
    const height = dv.getUint16(14, true);
    const frameScale = dv.getUint32(16, true) / 1000;
    const count = dv.getUint16(20, true);
    const tiles = [];
    let at = 22;
    for (let i = 0; i < count; ++i) {
      const x = dv.getUint16(at, true);
      const y = dv.getUint16(at + 2, true);
      const len = dv.getUint32(at + 8, true);
      const blob = new Blob([bytes.subarray(at + 12, at + 12 + len)], {type: 'image/png'});
      tiles.push({x, y, bitmap: createImageBitmap(blob)});
      at += 12 + len;
    }
    // Frames are drawn in the order they came, each whole.
    decoding = decoding.then(async () => {
      const bitmaps = await Promise.all(tiles.map((t) => t.bitmap));
      if (restart || picture.width !== width || picture.height !== height) {
        picture.width = width;
        picture.height = height;
        scale = frameScale;
      }
      for (let i = 0; i < tiles.length; ++i) {
        ctx.drawImage(bitmaps[i], tiles[i].x, tiles[i].y);
        bitmaps[i].close();
      }
      stats.frames += 1;
      stats.tiles += tiles.length;
      stats.lastFrame = frame;
      // Only frames that changed pixels count as drawn; a frame that only
      // acknowledges a click draws nothing.
      if (tiles.length > 0) {
        const now = performance.now();
        frameTimes.push(now);
        drawTimes.push(now - received);
        if (drawTimes.length > 50) drawTimes.shift();
      }
      for (const [s, t0] of pending) {
        if (s > ack) continue;
        pending.delete(s);
        if (tiles.length > 0) {
          stats.latencies.push(performance.now() - t0);
          if (stats.latencies.length > 200) stats.latencies.shift();
        }
      }
    }).catch((e) => console.error(e));
  }

  // The toolbar's figures: the frames this page drew over the last two
  // seconds, as a rate over the time they really span ("still" when nothing
  // has changed for a second: there is nothing to draw), and the median of
  // the last clicks' round trips or, before any click, of the time from a
  // frame's arrival to its pixels on the page.
  const frameTimes = [];
  const drawTimes = [];
  const median = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];
  setInterval(() => {
    const now = performance.now();
    while (frameTimes.length && now - frameTimes[0] > 2000) frameTimes.shift();
    const n = frameTimes.length;
    const span = n > 1 ? frameTimes[n - 1] - frameTimes[0] : 0;
    stats.fps = span > 0 ? (n - 1) * 1000 / span : 0;
    const still = n === 0 || now - frameTimes[n - 1] > 1000;
    if (still) stats.fps = 0;
    $('fps').textContent = still ? 'still' : stats.fps.toFixed(1) + ' fps';
    const l = stats.latencies.slice(-20);
    $('latency').textContent = l.length ? Math.round(median(l)) + ' ms click'
      : drawTimes.length ? Math.round(median(drawTimes)) + ' ms draw' : '– ms';
  }, 500);

  function connect() {
    const proto = location.protocol === 'https:' ? 'wss:' : 'ws:';
    ws = new WebSocket(proto + '//' + location.host + '/ws');
    ws.binaryType = 'arraybuffer';
    ws.onopen = () => {
      stats.connected = true;
      retries = 0;
      askedScale = 0;
      showStatus('');
      layout();
    };
    ws.onmessage = (e) => { if (e.data instanceof ArrayBuffer) onMessage(e.data); };
    ws.onclose = (e) => {
      stats.connected = false;
      stats.closeReason = e.reason;
      pending.clear();
      reconnect(e.reason === 'server stopping' ? 'The panel server stopped' : 'Connection lost');
    };
  }

  // After a lost connection or a server restart the page comes back by itself:
  // it tries again, waiting longer each time (up to 15 s), for ever.
  let retries = 0;
  let retryTimer = 0;
  function reconnect(why) {
    if (retryTimer) return;
    const wait = Math.min(15, 2 ** Math.min(retries, 4));
    retries++;
    stats.reconnects = retries;
    showStatus(`${why}; reconnecting in ${wait} s…`);
    retryTimer = setTimeout(() => {
      retryTimer = 0;
      showStatus(`${why}; reconnecting…`);
      start();
    }, wait * 1000);
  }

  // The token came in the address: once the page has its cookie, the address
  // drops it, so it stays out of the history and off the screen.
  function forgetTokenInAddress() {
    const params = new URLSearchParams(location.search);
    if (!params.has('token')) return;
    params.delete('token');
    const query = params.toString();
    history.replaceState(history.state, '', location.pathname + (query ? '?' + query : '') + location.hash);
  }

  // Clicks -----------------------------------------------------------------------

  function panelPoint(e) {
    const f = Number(view.dataset.cssScale) || 1;
    const r = view.getBoundingClientRect();
    return {
      x: Math.floor(area.x + (e.clientX - r.left) / f),
      y: Math.floor(area.y + (e.clientY - r.top) / f),
    };
  }

  function send(message) {
    if (!ws || ws.readyState !== WebSocket.OPEN) return;
    message.seq = ++seq;
    pending.set(seq, performance.now());
    if (pending.size > 100) pending.delete(pending.keys().next().value);
    ws.send(JSON.stringify(message));
  }

  let holding = null;
  picture.addEventListener('pointerdown', (e) => {
    if (!panel) return;
    e.preventDefault();
    const p = panelPoint(e);
    if (e.button === 2) {
      send({t: 'click', b: 'right', x: p.x, y: p.y});
    } else if (e.button === 0) {
      holding = e.pointerId;
      picture.setPointerCapture(e.pointerId);
      send({t: 'down', x: p.x, y: p.y});
    }
  });
  const release = (e) => {
    if (holding === null || e.pointerId !== holding) return;
    holding = null;
    if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify({t: 'up'}));
  };
  picture.addEventListener('pointerup', release);
  picture.addEventListener('pointercancel', release);
  picture.addEventListener('contextmenu', (e) => e.preventDefault());

  // Toolbar ----------------------------------------------------------------------

  const toggle = (el, on) => el.classList.toggle('on', !!on);

  $('night').onclick = () => api('view', {night: !(state && state.night)}).then(refresh);
  $('screens').onclick = () => {
    const on = state && state.named && state.named.display ? 0 : 1;
    api('named', {display: on}).then(refresh);
  };
  $('play').onclick = () => {
    const playing = state && state.scenario.playing;
    api('scenario', {action: playing ? 'pause' : 'play'}).then(refresh);
  };
  $('restart').onclick = () => api('scenario', {action: 'restart'}).then(refresh);
  // A drag asks for one seek at a time: the latest position once the last
  // request is answered (a seek back replays the scenario up to the time).
  let seeking = false;
  let seekWanted = null;
  let seekBusy = false;
  async function seekNext() {
    if (seekBusy || seekWanted === null) return;
    seekBusy = true;
    const time = seekWanted;
    seekWanted = null;
    try {
      await api('scenario', {action: 'seek', time});
    } catch (e) {
      showStatus(e.message);
    }
    seekBusy = false;
    if (seekWanted !== null) {
      seekNext();
    } else if (!seeking) {
      refresh();
    }
  }
  $('seek').addEventListener('input', () => {
    seeking = true;
    seekWanted = Number($('seek').value);
    seekNext();
  });
  $('seek').addEventListener('change', () => { seeking = false; });
  $('record').onclick = () =>
    api('record', {recording: !(state && state.record && state.record.recording)}).then(refresh);
  $('gauge-link').onchange = () => {
    const v = $('gauge-link').value;
    if (v) window.open('/gauge/' + v, '_blank');
    $('gauge-link').value = '';
  };
  $('drawer-toggle').onclick = () => {
    $('drawer').hidden = !$('drawer').hidden;
    toggle($('drawer-toggle'), !$('drawer').hidden);
    if (!$('drawer').hidden) refreshDrawer();
  };

  function showState(s) {
    state = s;
    toggle($('night'), s.night);
    const screens = s.named && s.named.display;
    toggle($('screens'), screens);
    $('screens').textContent = screens ? 'Screens on' : 'Screens off';
    const sc = s.scenario;
    $('scenario').hidden = !sc.loaded;
    if (sc.loaded) {
      $('play').textContent = sc.playing ? 'Pause' : 'Play';
      $('seek').max = sc.duration;
      if (!seeking) $('seek').value = sc.time;
      $('scenario-name').textContent = sc.name;
      $('scenario-name').title = 'Scenario ' + sc.name;
      $('scenario-time').textContent = clock(sc.time) + ' / ' + clock(sc.duration);
    }
    $('record').hidden = !s.record;
    if (s.record) {
      toggle($('record'), s.record.recording);
      // A recording that failed (a full disk) says so on its button.
      $('record').textContent = s.record.error ? 'Recording failed' : 'Record';
      $('record').title = s.record.error || 'Record the session';
      $('record').classList.toggle('failed', !!s.record.error);
    }
    $('feed').hidden = !s.feed;
    if (s.feed) {
      const f = s.feed;
      $('feed').textContent = `UDP ${f.applied}/${f.datagrams}` +
          (f.malformed + f.unknown_names + f.not_numbers
               ? ` · refused ${f.malformed + f.unknown_names + f.not_numbers}` : '');
      $('feed').title = f.last_problem || 'datagrams applied / received';
    }
    showStale(s.feed);
  }

  // A silent feed: the instruments hold their last values, so say so over them.
  function showStale(feed) {
    const stale = !!(feed && feed.stale);
    $('stale').hidden = !stale;
    if (stale) $('stale').textContent = `no data for ${Math.floor(feed.last_datagram_age)} s`;
  }

  function clock(seconds) {
    const s = Math.max(0, seconds);
    const m = Math.floor(s / 60);
    const rest = s - m * 60;
    return m + ':' + (rest < 10 ? '0' : '') + rest.toFixed(1);
  }

  async function refresh() {
    try {
      showState(await api('state'));
    } catch (e) { /* the WebSocket reports the connection */ }
  }

  // Drawer -----------------------------------------------------------------------

  const rows = new Map();  // variable name or token -> {value cell, slider, number}
  let editing = null;

  function fmt(v) {
    if (typeof v === 'string') return v;
    if (Number.isInteger(v)) return String(v);
    return Math.abs(v) >= 1000 ? v.toFixed(1) : v.toPrecision(5);
  }

  function setVariable(key, value) {
    api('variables', {[key]: value}).catch((e) => showStatus(e.message));
  }

  function buildVariables(list) {
    const body = $('variables').tBodies[0];
    body.textContent = '';
    rows.clear();
    for (const v of list) {
      const key = v.name || v.hex;
      const tr = body.insertRow();
      tr.dataset.name = key;
      tr.title = v.description;
      const name = tr.insertCell();
      name.className = 'name';
      name.textContent = key;
      const unit = tr.insertCell();
      unit.className = 'unit';
      unit.textContent = v.unit;
      const value = tr.insertCell();
      value.className = 'value';
      const edit = tr.insertCell();
      edit.className = 'edit';
      const slider = document.createElement('input');
      slider.type = 'range';
      slider.min = v.min;
      slider.max = v.max > v.min ? v.max : v.min + 1;
      slider.step = 'any';
      slider.addEventListener('focus', () => { editing = key; });
      slider.addEventListener('blur', () => { editing = null; });
      slider.addEventListener('input', () => setVariable(key, Number(slider.value)));
      const number = document.createElement('input');
      number.type = 'number';
      number.step = 'any';
      number.addEventListener('focus', () => { editing = key; });
      number.addEventListener('blur', () => { editing = null; });
      number.addEventListener('change', () => {
        if (number.value !== '') setVariable(key, Number(number.value));
      });
      edit.append(slider, number);
      rows.set(key, {value, slider, number});
    }
  }

  function buildNamed(list) {
    const body = $('named').tBodies[0];
    const focused = document.activeElement && document.activeElement.dataset.named;
    for (const n of list) {
      let tr = body.querySelector(`tr[data-name="${CSS.escape(n.name)}"]`);
      if (!tr) {
        tr = body.insertRow();
        tr.dataset.name = n.name;
        const name = tr.insertCell();
        name.className = 'name';
        name.textContent = n.name;
        const cell = tr.insertCell();
        const input = document.createElement('input');
        input.type = 'number';
        input.step = '1';
        input.dataset.named = n.name;
        input.addEventListener('change', () =>
          api('named', {[n.name]: Math.trunc(Number(input.value))}).catch((e) => showStatus(e.message)));
        cell.append(input);
      }
      const input = tr.querySelector('input');
      if (focused !== n.name) input.value = n.value;
    }
  }

  let lastEvent = 0;
  let drawerBusy = false;  // one refresh at a time: overlapping ones listed events twice
  async function refreshDrawer() {
    if ($('drawer').hidden || drawerBusy) return;
    drawerBusy = true;
    try {
      const vars = await api('variables');
      if (rows.size !== vars.variables.length) buildVariables(vars.variables);
      const filter = $('filter').value.trim().toLowerCase();
      for (const v of vars.variables) {
        const key = v.name || v.hex;
        const row = rows.get(key);
        if (!row) continue;
        row.value.parentElement.hidden = filter !== '' && !key.includes(filter);
        row.value.textContent = fmt(v.value);
        if (editing !== key) {
          if (typeof v.value === 'number') row.slider.value = v.value;
          row.number.value = typeof v.value === 'number' ? v.value : '';
        }
      }
      buildNamed(vars.named);
      const ev = await api('events?after=' + lastEvent);
      const list = $('events');
      for (const e of ev.events) {
        if (e.seq <= lastEvent) continue;
        const li = document.createElement('li');
        li.value = e.seq;
        li.textContent = `${e.time.toFixed(2)} s  ${e.id}  ${e.name || '(unnamed)'}  arg ${e.arg}`;
        list.prepend(li);
        lastEvent = e.seq;
      }
      while (list.children.length > 100) list.lastChild.remove();
    } catch (e) { /* shown by the connection state */ } finally {
      drawerBusy = false;
    }
  }
  $('filter').addEventListener('input', refreshDrawer);

  // Start ------------------------------------------------------------------------

  async function start() {
    try {
      const s = await api('state');
      forgetTokenInAddress();
      panel = {width: s.width, height: s.height, gauges: s.gauges};
      area = {x: 0, y: 0, width: s.width, height: s.height};
      if (gaugeEntry) {
        const g = s.gauges.find((g) => g.entry === gaugeEntry);
        if (g) area = {x: g.x, y: g.y, width: g.width, height: g.height};
        document.title = gaugeEntry + ' · panelhost';
      }
      // A restarted server may serve another panel: its gauges anew.
      const links = $('gauge-link');
      while (links.options.length > 1) links.lastChild.remove();
      for (const g of s.gauges) {
        const o = document.createElement('option');
        o.value = g.entry;
        o.textContent = g.entry;
        $('gauge-link').append(o);
      }
      showState(s);
      layout();
      connect();
    } catch (e) {
      reconnect('The panel server does not answer (' + e.message + ')');
    }
  }
  window.addEventListener('resize', layout);
  setInterval(refresh, 500);
  setInterval(refreshDrawer, 300);
  start();
})();
