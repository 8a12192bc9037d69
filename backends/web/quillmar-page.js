// The page around the reader: the canvas fitted to the window, the keyboard,
// the mouse and touch queued for the program (it takes them at its next
// poll), Pointer Lock for relative motion, buttons for the sound prompt's
// answers and Back on a touch screen, the reading view, the sound card's
// AudioContext and its mixer's worker, the text copy for screen readers, the
// service worker that keeps the site for offline use, the exit code.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const help = document.getElementById('help');
  const screenText = document.getElementById('screen-text');
  const highlightText = document.getElementById('highlight-text');
  const params = new URLSearchParams(location.search);
  const lockAllowed = params.get('lock') !== '0';
  const kWidth = 640, kHeight = 480;

  const q = {
    canvas,
    context: canvas.getContext('2d', { alpha: false }),
    events: [],
    presents: 0,
    exitCode: null,
    audio: null,
    card: null,
    sound: { frames: 0, late: 0 },  // frames scheduled, stretches that came late
    requests: new Map(),
    nextRequest: 1,
  };
  window.quillmar = q;

  // ------------------------------------------------------------ layout
  const loading = document.getElementById('loading');
  const answers = document.getElementById('answers');
  const backButton = document.getElementById('back');
  const turnHint = document.getElementById('turn-hint');
  const reading = document.getElementById('reading');
  const readingButton = document.getElementById('reading-button');
  // A touch screen, maybe without a keyboard: the prompt's answers and Back
  // as buttons, the help for fingers.
  let touch = matchMedia('(any-pointer: coarse)').matches;
  const kTouchHelp = 'Tap the buttons to answer the questions. Tap to click; swipe left or right to turn pages; ' +
    'a two-finger tap, a long press or Back goes back. Text shows the page as text.';
  function becomeTouch() {
    if (touch && help.dataset.touch) return;
    touch = true;
    if (q.exitCode === null && !help.dataset.error) { help.textContent = kTouchHelp; help.dataset.touch = '1'; }
    showControls();
  }

  // The canvas as large as the window holds beside the page's other lines:
  // by whole factors where one fits, else the largest size that fits (then
  // smoothed), the aspect kept. On a touch screen held upright, a hint when
  // turning it would make the screen larger.
  const bodyGap = 8, bodyPadding = 16;
  function roomFor(width, height, across, down) {
    return Math.min((width - across) / kWidth, (height - down) / kHeight);
  }
  // The room the page's other lines take: down the window, or across it
  // when they stand beside the canvas.
  function chrome() {
    const side = document.body.classList.contains('side');
    let across = 16, down = bodyPadding;
    for (const element of document.body.children) {
      if (element === canvas || element === reading || element.tagName === 'SCRIPT' ||
          element.classList.contains('screen-reader') || element.offsetHeight === 0) continue;
      if (side) across += element.offsetWidth + bodyGap;
      else down += element.offsetHeight + bodyGap;
    }
    return [across, down];
  }
  function fit() {
    const width = window.innerWidth, height = window.innerHeight;
    const classes = document.body.classList;
    classes.toggle('side', height < 600 && width > height);
    // The title goes, then the help, where the canvas would not fit at 1x.
    classes.remove('untitled', 'compact');
    const heightLimits = () => { const [across, down] = chrome(); return (height - down) * kWidth < (width - across) * kHeight; };
    for (const name of ['untitled', 'compact']) {
      if (!classes.contains('side') && (roomFor(width, height, ...chrome()) >= 1 || !heightLimits())) break;
      classes.add(name);
    }
    let room = roomFor(width, height, ...chrome());
    turnHint.hidden = true;
    // Sideways, the buttons would stand beside the canvas (about 130 pixels).
    if (touch && height > width && roomFor(height, width, 130, 16) > room * 1.1) {
      turnHint.hidden = false;
      room = roomFor(width, height, ...chrome());
    }
    const scale = room >= 1 ? Math.floor(room) : Math.max(room, 0.05);
    canvas.style.width = kWidth * scale + 'px';
    canvas.style.height = kHeight * scale + 'px';
    canvas.classList.toggle('smooth', scale < 1);
    q.scale = scale;
  }
  window.addEventListener('resize', fit);
  window.addEventListener('orientationchange', fit);
  // A tab hidden while the program waits for a frame gets none: it goes on
  // at the hidden pace (see web_next_frame).
  document.addEventListener('visibilitychange', () => { if (document.hidden && q.frameWake) q.frameWake(); });

  // "Loading" when the first screen takes longer than 300 ms.
  const loadingTimer = setTimeout(() => {
    if (q.presents > 0) return;
    loading.hidden = false;
    q.loadingShownAt = performance.now();
    fit();
  }, 300);
  // The first picture on the canvas, and every change between text mode and
  // graphics (web_present).
  q.presented = function (graphics) {
    clearTimeout(loadingTimer);
    if (!loading.hidden) { loading.hidden = true; fit(); }
    if (graphics !== q.graphics) {
      q.graphics = graphics;
      showControls();
    }
  };

  // ------------------------------------------------------------ input
  const locked = () => document.pointerLockElement === canvas;
  // Every event wakes a program that idles (see web_next_frame).
  q.events.push = function (...items) {
    const n = Array.prototype.push.apply(this, items);
    if (q.wake) q.wake();
    return n;
  };
  const kKeyDown = 1, kPointerAt = 2, kPointerMoved = 3, kButtonDown = 4, kButtonUp = 5, kWheel = 6;
  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState && e.getModifierState('NumLock') ? 8 : 0);
  }
  // Keys the browser keeps: reload, full screen, developer tools, and the
  // Ctrl or Cmd chords of the tab and window.
  function browserKey(e) {
    if (e.key === 'F5' || e.key === 'F11' || e.key === 'F12') return true;
    return (e.ctrlKey || e.metaKey) && /^[rwtnlq]$/i.test(e.key);
  }
  // Esc that frees a locked pointer is the browser's, not the reader's.
  let unlockedAt = -1e9;
  document.addEventListener('pointerlockchange', () => { if (!locked()) unlockedAt = performance.now(); });
  window.addEventListener('keydown', (e) => {
    resumeSound();
    if (browserKey(e)) return;
    if (e.key === 'Escape' && (locked() || performance.now() - unlockedAt < 250)) return;
    // A page button takes its own Enter and Space; Ctrl+C copies what is
    // selected of the reading view.
    if (e.target.tagName === 'BUTTON' && (e.key === 'Enter' || e.key === ' ')) return;
    if ((e.ctrlKey || e.metaKey) && /^c$/i.test(e.key) && String(window.getSelection()) !== '') return;
    e.preventDefault();
    if (e.key === 'F2') return toggleReading();
    q.events.push({ kind: kKeyDown, key: e.key, modifiers: modifiers(e) });
  });
  // What a hand on the mouse would do: a click of the left or right button
  // (where the pointer is), a page turn as the wheel gives it.
  function click(bit) { q.events.push({ kind: kButtonDown, x: bit }, { kind: kButtonUp, x: bit }); }
  function turn(steps) { q.events.push({ kind: kWheel, x: steps }); }
  function typeKey(key) {
    resumeSound();
    q.events.push({ kind: kKeyDown, key, modifiers: 0 });
  }

  function pixelOf(e) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * kWidth / r.width), Math.floor((e.clientY - r.top) * kHeight / r.height)];
  }
  canvas.addEventListener('mousemove', (e) => {
    if (locked()) {
      q.events.push({ kind: kPointerMoved, x: e.movementX, y: e.movementY });
    } else {
      const [x, y] = pixelOf(e);
      q.events.push({ kind: kPointerAt, x, y });
    }
  });
  // Leaving the canvas to a side reaches that end of the driver's range.
  canvas.addEventListener('mouseleave', (e) => {
    if (locked()) return;
    const [x, y] = pixelOf(e);
    q.events.push({ kind: kPointerAt, x, y });
  });
  const buttonBit = (b) => (b === 0 ? 1 : b === 2 ? 2 : b === 1 ? 4 : 0);
  canvas.addEventListener('mousedown', (e) => {
    e.preventDefault();
    canvas.focus();
    resumeSound();
    if (!locked()) {
      const [x, y] = pixelOf(e);
      q.events.push({ kind: kPointerAt, x, y });
    }
    q.events.push({ kind: kButtonDown, x: buttonBit(e.button) });
    if (lockAllowed && !locked() && canvas.requestPointerLock) {
      try {
        const p = canvas.requestPointerLock();
        if (p && p.catch) p.catch(() => {});
      } catch (err) { /* no lock: absolute positions go on */ }
    }
  });
  window.addEventListener('mouseup', (e) => q.events.push({ kind: kButtonUp, x: buttonBit(e.button) }));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  // The wheel turns pages: a step for each movement of it, towards the user
  // the next page.
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    if (e.deltaY !== 0) q.events.push({ kind: kWheel, x: Math.sign(e.deltaY) });
  }, { passive: false });

  // Fingers on the canvas: a tap is a left click where the finger is (the
  // pointer moved there first); a swipe to the left turns to the next page,
  // to the right the page before; a tap with two fingers or a long press is
  // the right button. No mouse events follow them.
  const kLongPressMs = 500, kTapSlop = 12, kSwipeMin = 40;
  let gesture = null;
  function touchAt(t) { return { x: t.clientX, y: t.clientY }; }
  canvas.addEventListener('touchstart', (e) => {
    e.preventDefault();
    becomeTouch();
    resumeSound();
    if (!gesture) {
      const start = touchAt(e.changedTouches[0]);
      gesture = { start, last: start, fingers: 0, moved: false, pressed: false, timer: 0, at: performance.now() };
      gesture.timer = setTimeout(() => {
        if (gesture && gesture.fingers === 1 && !gesture.moved) { gesture.pressed = true; click(2); }
      }, kLongPressMs);
    }
    gesture.fingers = Math.max(gesture.fingers, e.touches.length);
  }, { passive: false });
  canvas.addEventListener('touchmove', (e) => {
    e.preventDefault();
    if (!gesture) return;
    gesture.last = touchAt(e.changedTouches[0]);
    if (Math.hypot(gesture.last.x - gesture.start.x, gesture.last.y - gesture.start.y) > kTapSlop) gesture.moved = true;
  }, { passive: false });
  function touchEnd(e) {
    e.preventDefault();
    if (!gesture || e.touches.length > 0) return;
    const g = gesture;
    gesture = null;
    clearTimeout(g.timer);
    if (e.changedTouches.length) g.last = touchAt(e.changedTouches[0]);
    if (g.pressed || e.type === 'touchcancel') return;
    const dx = g.last.x - g.start.x, dy = g.last.y - g.start.y;
    const long = performance.now() - g.at >= kLongPressMs;  // held that long, though the timer was late
    if (g.fingers === 1 && !g.moved && long) {
      click(2);
    } else if (g.fingers >= 2) {
      if (!g.moved) click(2);
    } else if (Math.abs(dx) >= kSwipeMin && Math.abs(dx) > 2 * Math.abs(dy)) {
      turn(dx < 0 ? 1 : -1);
    } else if (!g.moved) {
      const [x, y] = pixelOf({ clientX: g.start.x, clientY: g.start.y });
      q.events.push({ kind: kPointerAt, x, y });
      click(1);
    }
  }
  canvas.addEventListener('touchend', touchEnd, { passive: false });
  canvas.addEventListener('touchcancel', touchEnd, { passive: false });
  window.addEventListener('touchstart', becomeTouch, { passive: true });
  backButton.addEventListener('click', () => click(2));

  // The sound prompt's answers as buttons, each showing the key it types:
  // the digits of the question on screen, and Enter where any other key
  // lets the card be detected.
  let shownAnswers = '';
  function promptAnswers(text) {
    const lines = text.split('\n');
    let question = -1;
    for (let i = 0; i < lines.length; i++) if (/^\s*Select .*:\s*$/.test(lines[i])) question = i;
    if (question < 0) return [];
    const keys = [];
    for (let i = question + 1; i < lines.length; i++) {
      const option = /^\s*(\d)\.\s*(.*?)\s*$/.exec(lines[i]);
      if (option) keys.push({ key: option[1], label: option[1] + '. ' + option[2] });
      else if (/Any other key/.test(lines[i])) keys.push({ key: 'Enter', label: 'Enter: ' + lines[i].trim() });
      else if (lines[i].trim() !== '') return [];  // answered: the program wrote on
    }
    return keys;
  }
  function showControls() {
    const keys = touch && q.graphics === false && q.exitCode === null ? promptAnswers(screenText.textContent) : [];
    const signature = keys.map((k) => k.label).join('|');
    if (signature !== shownAnswers) {
      shownAnswers = signature;
      answers.replaceChildren(...keys.map(({ key, label }) => {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = key;
        button.setAttribute('aria-label', label);
        button.title = label;
        button.addEventListener('click', () => typeKey(key));
        return button;
      }));
      answers.hidden = keys.length === 0;
    }
    backButton.hidden = !(touch && q.graphics && q.exitCode === null);
    fit();
  }

  // ------------------------------------------------ the reading view
  // The text the page gives screen readers, shown: the heading with the
  // page's number and the lines, as text the browser sizes and lets select.
  const readingHeading = document.getElementById('reading-heading');
  const readingText = document.getElementById('reading-text');
  // A menu's lines are buttons: a press points at the line's row and clicks.
  let screenRows = { kind: '', rows: [] };
  let shownReading = '';
  function showReading() {
    if (reading.hidden) return;
    const text = screenText.textContent;
    let heading = '', body = text;
    if (q.graphics) {
      const end = text.indexOf('\n');
      heading = end < 0 ? text : text.slice(0, end);
      body = end < 0 ? '' : text.slice(end + 1);
    }
    if (readingHeading.textContent !== heading) readingHeading.textContent = heading;
    const menu = q.graphics && screenRows.kind !== 'article' && screenRows.kind !== '';
    const key = (menu ? 'menu\n' + screenRows.rows.map(([r, i, t]) => r + ' ' + i + t).join('\n') : 'text\n') + body;
    if (key === shownReading) return;
    shownReading = key;
    if (!menu) {
      readingText.textContent = body;
      return;
    }
    readingText.replaceChildren(...screenRows.rows.filter(([, , line]) => line.trim() !== '').map(([row, item, line]) => {
      if (!item) {
        const heading = document.createElement('div');
        heading.textContent = line.trim();
        return heading;
      }
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'line';
      button.textContent = line.trim();
      button.addEventListener('click', () => {
        q.events.push({ kind: kPointerAt, x: 300, y: row * 16 + 8 });
        click(1);
      });
      return button;
    }));
  }
  function toggleReading() {
    reading.hidden = !reading.hidden;
    readingButton.setAttribute('aria-expanded', String(!reading.hidden));
    showReading();
    if (!reading.hidden) reading.scrollIntoView({ block: 'nearest' });
  }
  readingButton.addEventListener('click', toggleReading);
  document.getElementById('reading-close').addEventListener('click', toggleReading);
  document.getElementById('reading-next').addEventListener('click', () => turn(1));
  document.getElementById('reading-previous').addEventListener('click', () => turn(-1));
  document.getElementById('reading-back').addEventListener('click', () => click(2));

  // ------------------------------------------------------------ sound
  // The sound card: the song is mixed by libopenmpt in a worker
  // (quillmar-sound.worker.js) in stretches of about 3 s, one playing and
  // one waiting behind it, each played by a buffer source started where the
  // last one ends; when one ends the next is asked for (the page wakes for
  // the song twice a stretch). The stretches' memory goes round: an ended
  // source's AudioBuffer takes a later stretch, and the planes a stretch came
  // in go back to the worker to be mixed into again, so a playing song
  // allocates nothing.
  // The context takes its sound in periods as long as the host device's, and
  // the volume and the card's depth are applied as it plays (a gain, and for
  // an 8-bit card a wave shaper), so a volume key is heard within two periods
  // however far ahead the song is mixed. A stretch that comes too late to
  // follow on starts a little after now (a gap: quillmar.sound.late).
  const kStretchSeconds = 3;
  const kStretchesAhead = 2;
  const kLeadSeconds = 0.05;
  let workerReady = null;
  function soundWorker() {
    if (workerReady) return workerReady;
    workerReady = new Promise((resolve, reject) => {
      const worker = new Worker('quillmar-sound.worker.js', { type: 'module' });
      const timer = setTimeout(() => reject(new Error('the sound worker did not start')), 15000);
      worker.onerror = (e) => { clearTimeout(timer); reject(new Error(e.message || 'the sound worker failed')); };
      worker.onmessage = (e) => {
        if (e.data.failed) { clearTimeout(timer); reject(new Error(e.data.failed)); return; }
        if (!e.data.ready) return;
        clearTimeout(timer);
        worker.onmessage = (m) => fromWorker(m.data);
        resolve(worker);
      };
    });
    workerReady.catch(() => { workerReady = null; });
    return workerReady;
  }
  function resumeSound() {
    if (q.audio && q.audio.state === 'suspended') q.audio.resume().catch(() => {});
  }
  // An 8-bit card's depth: round(x * 127) / 127, clamped to -1..1. Between
  // the curve's points the shaper interpolates, so each step's edge falls
  // halfway between two of them. (A 16-bit card's sound is what the device
  // plays: it clamps and keeps at least 16 bits.)
  function eightBitCurve() {
    const steps = 127, perStep = 63;
    const curve = new Float32Array(2 * steps * perStep + 1);
    for (let i = 0; i < curve.length; i++) curve[i] = Math.round((-1 + i / (steps * perStep)) * steps) / steps;
    return curve;
  }
  function stretchFrames(rate) { return 2 ** Math.round(Math.log2(rate * kStretchSeconds)); }

  q.openSound = async function (rate, bits, channels, periodFrames) {
    q.closeSound();
    const worker = await soundWorker();
    const audio = new AudioContext({ sampleRate: rate, latencyHint: periodFrames / rate });
    const gain = new GainNode(audio, { gain: 1 });
    let out = gain;
    if (bits === 8) {
      out = new WaveShaperNode(audio, { curve: eightBitCurve() });
      gain.connect(out);
    }
    out.connect(audio.destination);
    q.audio = audio;
    q.card = {
      audio, gain, out, worker, analyser: null, rate, channels: channels === 1 ? 1 : 2, frames: stretchFrames(rate),
      mixing: false, playing: false, song: false, streaming: false, generation: 0, next: 0, stretches: 0, sources: new Set(),
      buffers: [],  // AudioBuffers free to take a stretch
    };
    worker.postMessage({ cmd: 'card', rate, channels: q.card.channels });
    resumeSound();
    return true;
  };
  q.closeSound = function () {
    const card = q.card;
    if (card) {
      silence(card);
      card.worker.postMessage({ cmd: 'free' });
      card.audio.close().catch(() => {});
    }
    q.card = null;
    q.audio = null;
    for (const pending of q.requests.values()) pending({ code: 1, channels: 0 });
    q.requests.clear();
  };
  // The stretches in line are dropped, and those mixed for them ignored.
  function silence(card) {
    card.generation++;
    card.streaming = false;
    for (const source of card.sources) {
      source.onended = null;
      source.stop();
    }
    card.sources.clear();
  }
  function askForStretch(card) {
    card.worker.postMessage({ cmd: 'mix', frames: card.frames, generation: card.generation });
  }
  // The song sounds while the mixer runs and it plays; `restart`: from now.
  function stream(card, restart) {
    const on = card.mixing && card.playing && card.song;
    if (card.streaming && (!on || restart)) silence(card);
    if (!on || card.streaming) return;
    card.streaming = true;
    card.stretches = 0;
    card.next = Math.ceil((card.audio.currentTime + kLeadSeconds) * card.rate);
    for (let i = 0; i < kStretchesAhead; i++) askForStretch(card);
  }
  // The root mean square of the last 8192 frames heard (the left and right
  // channels' mean), or null with no card. The analyser that hears them
  // joins the graph at the first call (it costs the audio thread every
  // period), so until it has heard 8192 frames the level is partly silence.
  q.soundLevel = function () {
    const card = q.card;
    if (!card) return null;
    if (!card.analyser) {
      card.analyser = new AnalyserNode(card.audio, { fftSize: 8192 });
      card.out.connect(card.analyser);
      card.samples = new Float32Array(card.analyser.fftSize);
    }
    card.analyser.getFloatTimeDomainData(card.samples);
    let sum = 0;
    for (let i = 0; i < card.samples.length; i++) sum += card.samples[i] * card.samples[i];
    return Math.sqrt(sum / card.samples.length);
  };
  // A stretch's buffer: a free one of its size, else a new one.
  function takeBuffer(card, frames, channels) {
    const at = card.buffers.findIndex((b) => b.length === frames && b.numberOfChannels === channels);
    if (at >= 0) return card.buffers.splice(at, 1)[0];
    return new AudioBuffer({ length: frames, numberOfChannels: channels, sampleRate: card.rate });
  }
  function playStretch(card, m) {
    const buffer = takeBuffer(card, m.frames, m.planes.length);
    m.planes.forEach((plane, c) => buffer.copyToChannel(plane.subarray(0, m.frames), c));
    card.worker.postMessage({ cmd: 'planes', planes: m.planes }, m.planes.map((p) => p.buffer));
    const source = new AudioBufferSourceNode(card.audio, { buffer });
    source.connect(card.gain);
    if (card.next / card.rate < card.audio.currentTime) {
      if (card.stretches > 0) q.sound.late++;  // a gap; the first of a song only starts later
      card.next = Math.ceil((card.audio.currentTime + kLeadSeconds) * card.rate);
    }
    source.start(card.next / card.rate);
    card.next += m.frames;
    card.stretches++;
    q.sound.frames += m.frames;
    card.sources.add(source);
    source.onended = () => {
      card.sources.delete(source);
      card.buffers.push(buffer);
      if (card.streaming) askForStretch(card);
    };
  }
  function fromWorker(m) {
    const card = q.card;
    if (m.planes) {
      if (card && card.streaming && m.generation === card.generation) playStretch(card, m);
      else if (card) card.worker.postMessage({ cmd: 'planes', planes: m.planes }, m.planes.map((p) => p.buffer));
      return;
    }
    const pending = q.requests.get(m.id);
    if (!pending) return;
    q.requests.delete(m.id);
    if (card && m.code === 0) card.song = true;
    pending(m);
  }
  q.soundPost = function (message) {
    const card = q.card;
    if (!card) return;
    switch (message.cmd) {
      case 'volume':
        card.gain.gain.value = Math.max(0, Math.min(64, message.value)) / 64;  // from the next quantum the context renders
        break;
      case 'mixer':
        card.mixing = message.value !== 0;
        stream(card, false);
        break;
      case 'play':
        card.playing = message.value !== 0;
        if (card.playing && card.song) card.worker.postMessage({ cmd: 'start' });
        stream(card, true);
        break;
      case 'free':
        card.song = false;
        card.worker.postMessage({ cmd: 'free' });
        stream(card, false);
        break;
      default: break;
    }
  };
  q.soundRequest = function (message, transfer) {
    if (!q.card) return Promise.resolve({ code: 1, channels: 0 });
    const id = q.nextRequest++;
    message.id = id;
    return new Promise((resolve) => {
      q.requests.set(id, resolve);
      q.card.worker.postMessage(message, transfer);
    });
  };

  // ------------------------------------------------ text and the end
  q.showText = function (text, kind) {
    if (kind === 2) {
      const [view, ...rows] = text.split('\n');
      screenRows = { kind: view, rows: rows.map((line) => { const [row, item, ...rest] = line.split('\t'); return [Number(row), item === '1', rest.join('\t')]; }) };
      showReading();
      return;
    }
    const region = kind === 1 ? highlightText : screenText;
    if (region.textContent === text) return;
    region.textContent = text;
    if (kind !== 1) {
      showReading();
      showControls();
    }
  };

  // A file the site keeps gzipped, as its bytes (a server that already
  // unpacked it on the way is fine too).
  async function unpack(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(url + ': ' + response.status);
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) return bytes.buffer;
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).arrayBuffer();
  }

  let issueFiles = null;
  window.Module = {
    // The issue's files, unpacked before the program's script runs.
    getPreloadedPackage: () => issueFiles,
    quillmar: q,
    canvas,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onExit: (code) => {
      q.exitCode = code;
      if (document.pointerLockElement) document.exitPointerLock();
      help.textContent = 'The reader has ended (exit code ' + code + '). Reload the page to read again.';
      help.dataset.error = '1';
      showControls();
    },
  };
  if (touch) becomeTouch();
  fit();
  unpack('quillmar.data.gz').then((files) => {
    issueFiles = files;
    const program = document.createElement('script');
    program.src = 'quillmar.js';
    document.body.appendChild(program);
  }, (error) => {
    clearTimeout(loadingTimer);
    loading.hidden = true;
    help.textContent = 'The issue could not be loaded (' + error.message + ').';
    help.dataset.error = '1';
  });

  // The whole site kept by a service worker on the first visit, so that it
  // opens with no network (quillmar-sw.js; a new build replaces it).
  if ('serviceWorker' in navigator && params.get('offline') !== '0') {
    navigator.serviceWorker.register('quillmar-sw.js').catch((error) => console.warn('no offline copy: ' + error));
  }
})();
