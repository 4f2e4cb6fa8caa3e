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
  const screenMatch = location.pathname.match(/^\/screen\/([A-Za-z0-9_.-]+)$/);
  const screenName = screenMatch ? screenMatch[1] : null;
  if (screenName) document.body.classList.add('screen');
  // Kiosk: a screen of its own (?kiosk): no toolbar, no cursor once it rests,
  // the whole display, kept awake; a long press shows the toolbar a while.
  const kiosk = new URLSearchParams(location.search).has('kiosk');
  if (kiosk) document.body.classList.add('kiosk');
  // A phone: the panel fits the width, pinch and pan move it, a tap clicks.
  const phone = !gaugeEntry && !screenName &&
      window.matchMedia('(pointer: coarse) and (max-width: 700px)').matches;
  if (phone) document.body.classList.add('phone');

  // What the page shows, and figures a test or a benchmark can read.
  const stats = {
    frames: 0,          // frames drawn
    tiles: 0,           // tiles drawn
    received: 0,        // tiles received
    messages: 0,        // frame messages received that brought tiles
    skipped: 0,         // tiles dropped because a newer one of the cell came
    decoder: '',        // how tiles are decoded: ImageDecoder or createImageBitmap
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
  let viewInfo = null;   // the server's answer to the view asked for: size, gauges' places
  let ws = null;
  let seq = 0;
  const pending = new Map();  // seq -> time sent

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

  // Layout. The whole panel: the shown area fits the stage (on a phone, its
  // width), and the page asks for the picture scale that makes one picture
  // pixel one device pixel. A gauge or a screen: the page asks for a picture
  // of the stage's size in device pixels, and shows what it gets pixel for
  // pixel.
  const dpr = () => window.devicePixelRatio || 1;
  const zoom = () => (window.visualViewport ? window.visualViewport.scale : 1) || 1;

  function layout() {
    if (!panel) return;
    $('drawer').style.top = $('toolbar').offsetHeight + 'px';
    const w = stage.clientWidth;
    const h = stage.clientHeight;
    if (gaugeEntry || screenName) {
      askView(gaugeEntry ? {gauge: gaugeEntry} : {screen: screenName},
          Math.round(w * dpr()), Math.round(h * dpr()));
      place();
      return;
    }
    const f = phone ? w / area.width : Math.min(w / area.width, h / area.height);
    const vw = area.width * f;
    const vh = area.height * f;
    Object.assign(view.style, {
      left: (phone ? 0 : (w - vw) / 2) + 'px', top: (phone ? 0 : (h - vh) / 2) + 'px',
      width: vw + 'px', height: vh + 'px',
    });
    Object.assign(picture.style, {
      width: (panel.width * f) + 'px', height: (panel.height * f) + 'px',
      left: (-area.x * f) + 'px', top: (-area.y * f) + 'px',
    });
    view.dataset.cssScale = f;
    askView({}, 0, 0, f * dpr() * zoom());
  }

  // A gauge or screen picture as the server drew it, fitted into the stage on
  // whole device pixels (pixel for pixel when it is the size asked for).
  function place() {
    if (!viewInfo || viewInfo.panel) return;
    const r = dpr();
    const w = stage.clientWidth;
    const h = stage.clientHeight;
    const f = Math.min(1, w * r / viewInfo.width, h * r / viewInfo.height);
    const vw = viewInfo.width * f / r;
    const vh = viewInfo.height * f / r;
    Object.assign(view.style, {
      left: Math.floor((w - vw) / 2 * r) / r + 'px', top: Math.floor((h - vh) / 2 * r) / r + 'px',
      width: vw + 'px', height: vh + 'px',
    });
    Object.assign(picture.style, {left: '0px', top: '0px', width: vw + 'px', height: vh + 'px'});
    view.dataset.cssScale = f / r;
  }

  let askedView = '';
  function askView(what, w, h, s) {
    if (!ws || ws.readyState !== WebSocket.OPEN) return;
    const message = s !== undefined ? {t: 'view', s} : {t: 'view', ...what, w, h};
    const key = JSON.stringify(s !== undefined ? {s: Math.round(s * 100)} : message);
    if (key === askedView) return;
    askedView = key;
    ws.send(JSON.stringify(message));
  }

  // Tiles ------------------------------------------------------------------------

  // Each tile is drawn as soon as it is decoded, never waiting for the rest of
  // its frame. A cell decodes one tile at a time, in order; a tile that comes
  // while its cell is busy waits as the cell's next, and a newer one replaces
  // it unseen. So a page that falls behind skips to the newest tiles, and
  // every cell keeps moving however long a decode takes.
  let epoch = 0;               // the picture's size changed: older tiles are dropped
  let cells = new Map();       // cell "x,y" -> {busy, next}

  // A tile is a PNG. Where the browser has ImageDecoder (a secure context:
  // loopback, or the page behind https) it decodes the message's bytes as they
  // are. Elsewhere the page unpacks the tiles this server writes (8-bit RGBA,
  // lines unfiltered) itself through DecompressionStream; createImageBitmap of
  // a Blob, which costs the browser a good deal more a tile, takes any other
  // PNG and is the last resort. Resolves to {put(x, y), close()}.
  let useDecoder = typeof ImageDecoder === 'function';
  const useInflate = typeof DecompressionStream === 'function';
  const decoderName = () =>
    useDecoder ? 'ImageDecoder' : useInflate ? 'DecompressionStream' : 'createImageBitmap';
  stats.decoder = decoderName();

  const drawn = (image) => ({
    put: (x, y) => ctx.drawImage(image, x, y),
    close: () => image.close(),
  });

  // Unfiltered RGBA lines, each after its filter byte, into `rgba`; false for
  // a line with a filter (not a tile of this server's).
  function unfilter(lines, w, h, rgba) {
    const line = w * 4 + 1;
    for (let y = 0; y < h; ++y) {
      const i = y * line;
      if (lines[i] !== 0) return false;
      rgba.set(lines.subarray(i + 1, i + line), y * w * 4);
    }
    return true;
  }

  // The pixels of a PNG as this server writes it, or null for any other PNG.
  async function inflateTile(bytes) {
    const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (bytes.length < 45 || dv.getUint32(12) !== 0x49484452) return null;  // IHDR first
    const w = dv.getUint32(16);
    const h = dv.getUint32(20);
    // 8 bits, truecolour with alpha, not interlaced
    if (bytes[24] !== 8 || bytes[25] !== 6 || bytes[28] !== 0 || w === 0 || h === 0) return null;
    const inflate = new DecompressionStream('deflate');
    const writer = inflate.writable.getWriter();
    const out = new Response(inflate.readable).arrayBuffer();
    for (let at = 33; at + 12 <= bytes.length;) {
      const len = dv.getUint32(at);
      const type = dv.getUint32(at + 4);
      if (at + 12 + len > bytes.length) break;
      // IDAT; a failure shows as the output's
      if (type === 0x49444154) writer.write(bytes.subarray(at + 8, at + 8 + len)).catch(() => {});
      if (type === 0x49454e44) break;  // IEND
      at += 12 + len;
    }
    writer.close().catch(() => {});
    const lines = new Uint8Array(await out);
    if (lines.length !== (w * 4 + 1) * h) return null;
    const image = new ImageData(w, h);
    if (!unfilter(lines, w, h, image.data)) return null;
    return {put: (x, y) => ctx.putImageData(image, x, y), close: () => {}};
  }

  async function decodeTile(bytes) {
    if (useDecoder) {
      const decoder = new ImageDecoder({data: bytes, type: 'image/png'});
      try {
        return drawn((await decoder.decode()).image);
      } catch (e) {
        // A browser whose decoder refuses the picture: the other ways from now on.
        useDecoder = false;
        stats.decoder = decoderName();
        console.warn('ImageDecoder failed; tiles are decoded another way from now on', e);
      } finally {
        decoder.close();
      }
    }
    if (useInflate) {
      // A tile it cannot unpack goes to createImageBitmap, which says why.
      const own = await inflateTile(bytes).catch(() => null);
      if (own) return own;
    }
    return drawn(await createImageBitmap(new Blob([bytes], {type: 'image/png'})));
  }

  function decode(cell, job) {
    cell.busy = true;
    decodeTile(job.bytes).then((tile) => {
      if (job.epoch === epoch) {
        tile.put(job.x, job.y);
        stats.tiles += 1;
      } else {
        stats.skipped += 1;
      }
      tile.close();
    }).catch((e) => console.error(e)).finally(() => {
      job.done();
      const next = cell.next;
      cell.next = null;
      cell.busy = false;
      if (next) decode(cell, next);
    });
  }

  function onMessage(data) {
    const received = performance.now();
    const bytes = new Uint8Array(data);
    const dv = new DataView(data);
    if (bytes.length < 22 || bytes[0] !== 0x50 || bytes[1] !== 0x54 || bytes[2] !== 1) return;
    const restart = (bytes[3] & 1) !== 0;
    const frame = dv.getUint32(4, true);
    const ack = dv.getUint32(8, true);
    const width = dv.getUint16(12, true);
    const height = dv.getUint16(14, true);
    const frameScale = dv.getUint32(16, true) / 1000;
    const count = dv.getUint16(20, true);
    if (restart || picture.width !== width || picture.height !== height) {
      epoch += 1;
      cells = new Map();
      picture.width = width;
      picture.height = height;
      scale = frameScale;
    }
    if (count > 0) {
      stats.messages += 1;
      stats.received += count;
    }
    let left = count;
    const done = () => {
      if (--left > 0) return;
      // The whole message is on the canvas (or overtaken): a frame drawn.
      stats.frames += 1;
      stats.lastFrame = Math.max(stats.lastFrame, frame);
      // Only frames that changed pixels count as drawn; a frame that only
      // acknowledges a click draws nothing.
      if (count > 0) {
        const now = performance.now();
        frameTimes.push(now);
        drawTimes.push(now - received);
        if (drawTimes.length > 50) drawTimes.shift();
      }
      for (const [s, t0] of pending) {
        if (s > ack) continue;
        pending.delete(s);
        if (count > 0) {
          stats.latencies.push(performance.now() - t0);
          if (stats.latencies.length > 200) stats.latencies.shift();
        }
      }
    };
    let at = 22;
    for (let i = 0; i < count; ++i) {
      if (at + 12 > bytes.length) return;
      const x = dv.getUint16(at, true);
      const y = dv.getUint16(at + 2, true);
      const len = dv.getUint32(at + 8, true);
      const key = x + ',' + y;
      const job = {x, y, epoch, done, bytes: bytes.subarray(at + 12, at + 12 + len)};
      let cell = cells.get(key);
      if (!cell) cells.set(key, cell = {busy: false, next: null});
      if (!cell.busy) {
        decode(cell, job);
      } else {
        if (cell.next) {
          stats.skipped += 1;
          cell.next.done();
        }
        cell.next = job;
      }
      at += 12 + len;
    }
    if (count === 0) {
      left = 1;
      done();
    }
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
    if (ws && ws.readyState <= WebSocket.OPEN) return;  // connecting or open already
    const proto = location.protocol === 'https:' ? 'wss:' : 'ws:';
    ws = new WebSocket(proto + '//' + location.host + '/ws');
    ws.binaryType = 'arraybuffer';
    ws.onopen = () => {
      stats.connected = true;
      retries = 0;
      askedView = '';
      showStatus('');
      layout();
    };
    ws.onmessage = (e) => {
      if (e.data instanceof ArrayBuffer) {
        onMessage(e.data);
      } else if (typeof e.data === 'string') {
        const m = JSON.parse(e.data);
        if (m.t === 'view') {
          viewInfo = m;
          window.panelView = m;
          place();
        }
      }
    };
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

  // Where a press lands: a panel pixel, or on a gauge or screen page the
  // gauge under it and its own pixel ({g, x, y}); null off every gauge.
  function panelPoint(e) {
    const f = Number(view.dataset.cssScale) || 1;
    const r = view.getBoundingClientRect();
    if (gaugeEntry || screenName) {
      if (!viewInfo || viewInfo.panel) return null;
      const px = (e.clientX - r.left) / f;
      const py = (e.clientY - r.top) / f;
      for (let i = viewInfo.items.length - 1; i >= 0; --i) {
        const it = viewInfo.items[i];
        const gx = Math.floor((px - it.x) / it.scale_x);
        const gy = Math.floor((py - it.y) / it.scale_y);
        if (gx >= 0 && gy >= 0 && gx < it.width && gy < it.height) return {g: it.entry, x: gx, y: gy};
      }
      return null;
    }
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
  // On a phone a touch may become a pinch or a pan: the press goes out when
  // the finger lifts (a tap) or rests a moment (a hold), never for a pan.
  let touch = null;  // {id, p, timer}
  picture.addEventListener('pointerdown', (e) => {
    if (!panel) return;
    const p = panelPoint(e);
    if (!p) return;
    if (phone && e.pointerType === 'touch') {
      if (touch) return;
      touch = {id: e.pointerId, p, timer: setTimeout(() => {
        holding = touch.id;
        touch.timer = null;
        send({t: 'down', ...touch.p});
      }, 350)};
      return;
    }
    e.preventDefault();
    if (e.button === 2) {
      send({t: 'click', b: 'right', ...p});
    } else if (e.button === 0) {
      holding = e.pointerId;
      picture.setPointerCapture(e.pointerId);
      send({t: 'down', ...p});
    }
  });
  const release = (e) => {
    if (touch && e.pointerId === touch.id) {
      if (touch.timer !== null) {
        clearTimeout(touch.timer);
        if (e.type === 'pointerup') {
          send({t: 'down', ...touch.p});
          holding = e.pointerId;
        }
      }
      touch = null;
    }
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
    if (v) window.open(v, '_blank');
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
    showNotice(s);
  }

  // A watched module or panel file loaded again (serve --watch), or a load
  // that failed: said at the bottom, a failure for as long as it stands. The
  // page asks for its view again, as the gauges' sizes may have changed.
  let lastNotices = null;
  let noticeTimer = 0;
  function showNotice(s) {
    const n = $('notice');
    const w = s.watch || {notices: 0, notice: ''};
    if (lastNotices !== null && w.notices !== lastNotices) {
      askedView = '';
      layout();
      n.textContent = w.notice;
      n.hidden = !w.notice;
      clearTimeout(noticeTimer);
      noticeTimer = setTimeout(() => {
        if (!(state && state.load_error)) n.hidden = true;
      }, 5000);
    }
    lastNotices = w.notices;
    if (s.load_error) {
      n.textContent = s.load_error;
      n.hidden = false;
    } else if (n.classList.contains('error') && n.textContent !== w.notice) {
      n.hidden = true;  // the failure is over (a restart loaded the panel)
    }
    n.classList.toggle('error', !!s.load_error);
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
      // A variable a gauge reads that the dictionary lacks: by its number.
      name.textContent = v.name || `${v.token} (not in the dictionary)`;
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

  // Kiosk ------------------------------------------------------------------------

  function startKiosk() {
    if (!kiosk) return;
    // The cursor goes after 3 s without moving.
    let idle = null;
    const woke = () => {
      document.body.classList.remove('idle');
      clearTimeout(idle);
      idle = setTimeout(() => document.body.classList.add('idle'), 3000);
    };
    woke();
    window.addEventListener('pointermove', woke);
    // A long press (a second without moving far) shows the toolbar for 10 s.
    let press = null;
    let shown = null;
    window.addEventListener('pointerdown', (e) => {
      woke();
      // The whole display, once a gesture allows it.
      if (!document.fullscreenElement && document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen().catch(() => {});
      }
      const x = e.clientX;
      const y = e.clientY;
      clearTimeout(press);
      press = setTimeout(() => {
        document.body.classList.add('toolbar-shown');
        layout();
        clearTimeout(shown);
        shown = setTimeout(() => {
          document.body.classList.remove('toolbar-shown');
          layout();
        }, 10000);
      }, 1000);
      press.at = {x, y};
    }, true);
    const cancel = () => clearTimeout(press);
    window.addEventListener('pointerup', cancel, true);
    window.addEventListener('pointercancel', cancel, true);
    // Awake, and back at once after the device slept or the network returned.
    let lock = null;
    const keepAwake = async () => {
      try {
        if (navigator.wakeLock && !lock) {
          lock = await navigator.wakeLock.request('screen');
          lock.addEventListener('release', () => { lock = null; });
        }
      } catch (e) { /* not allowed here: the display may sleep */ }
    };
    keepAwake();
    if (!navigator.wakeLock) {
      // Plain http from another machine: the browser offers no wake lock.
      const why = 'This display may sleep: the browser keeps it awake only for a page over ' +
          'https or from an address it is told to treat as secure';
      const n = $('notice');
      n.textContent = why;
      n.hidden = false;
      clearTimeout(noticeTimer);
      noticeTimer = setTimeout(() => { if (n.textContent === why) n.hidden = true; }, 15000);
    }
    const back = () => {
      if (document.visibilityState !== 'visible') return;
      keepAwake();
      if (!ws || ws.readyState === WebSocket.CLOSED) connect();
      refresh();
    };
    document.addEventListener('visibilitychange', back);
    window.addEventListener('online', back);
  }

  // Start ------------------------------------------------------------------------

  async function start() {
    try {
      const s = await api('state');
      forgetTokenInAddress();
      panel = {width: s.width, height: s.height, gauges: s.gauges};
      area = {x: 0, y: 0, width: s.width, height: s.height};
      if (gaugeEntry) document.title = gaugeEntry + ' · panelhost';
      if (screenName) document.title = screenName + ' · panelhost';
      const menu = $('gauge-link');
      menu.length = 1;
      menu.querySelectorAll('optgroup').forEach((g) => g.remove());
      const group = (label, items) => {
        if (!items.length) return;
        const g = document.createElement('optgroup');
        g.label = label;
        for (const [value, text] of items) {
          const o = document.createElement('option');
          o.value = value;
          o.textContent = text;
          g.append(o);
        }
        menu.append(g);
      };
      group('Screens', (s.screens || []).map((sc) => ['/screen/' + sc.name, sc.name]));
      group('Gauges', s.gauges.map((g) => ['/gauge/' + g.entry, g.entry]));
      showState(s);
      layout();
      connect();
    } catch (e) {
      reconnect('The panel server does not answer (' + e.message + ')');
    }
  }
  window.addEventListener('resize', layout);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', layout);
  startKiosk();
  setInterval(refresh, 500);
  setInterval(refreshDrawer, 300);
  start();
})();
