// The page around the reader: the canvas scaled by whole factors, the
// keyboard and the mouse queued for the program (it takes them at its next
// poll), Pointer Lock for relative motion, the sound card's AudioContext and
// its mixer's worker, the text copy for screen readers, the exit code.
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

  // Whole-factor scaling to what the window holds.
  function fit() {
    const room = Math.min((window.innerWidth - 16) / kWidth, (window.innerHeight - 96) / kHeight);
    const scale = Math.max(1, Math.floor(room));
    canvas.style.width = kWidth * scale + 'px';
    canvas.style.height = kHeight * scale + 'px';
  }
  window.addEventListener('resize', fit);
  // A tab hidden while the program waits for a frame gets none: it goes on
  // at the hidden pace (see web_next_frame).
  document.addEventListener('visibilitychange', () => { if (document.hidden && q.frameWake) q.frameWake(); });
  fit();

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
    e.preventDefault();
    q.events.push({ kind: kKeyDown, key: e.key, modifiers: modifiers(e) });
  });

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

  // ------------------------------------------------------------ sound
  // The sound card: the song is mixed by libopenmpt in a worker
  // (quillmar-sound.worker.js) in stretches of about 0.75 s, a few of them
  // ahead, each played by a buffer source started where the last one ends
  // (the page wakes for the song about three times a second).
  // The context takes its sound in periods as long as the host device's, and
  // the volume and the card's depth are applied as it plays (a gain, and for
  // an 8-bit card a wave shaper), so a volume key is heard within two periods
  // however far ahead the song is mixed. A stretch that comes too late to
  // follow on starts a little after now (a gap: quillmar.sound.late).
  const kStretchSeconds = 0.75;
  const kStretchesAhead = 3;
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
    // What is heard, for quillmar.soundLevel().
    const analyser = new AnalyserNode(audio, { fftSize: 8192 });
    out.connect(analyser);
    q.audio = audio;
    q.card = {
      audio, gain, worker, analyser, rate, channels: channels === 1 ? 1 : 2, frames: stretchFrames(rate),
      mixing: false, playing: false, song: false, streaming: false, generation: 0, next: 0, stretches: 0, sources: new Set(),
      samples: new Float32Array(analyser.fftSize),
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
  // channels' mean), or null with no card.
  q.soundLevel = function () {
    const card = q.card;
    if (!card) return null;
    card.analyser.getFloatTimeDomainData(card.samples);
    let sum = 0;
    for (let i = 0; i < card.samples.length; i++) sum += card.samples[i] * card.samples[i];
    return Math.sqrt(sum / card.samples.length);
  };
  function playStretch(card, m) {
    const buffer = new AudioBuffer({ length: m.frames, numberOfChannels: m.planes.length, sampleRate: card.rate });
    m.planes.forEach((plane, c) => buffer.copyToChannel(plane, c));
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
      if (card.streaming) askForStretch(card);
    };
  }
  function fromWorker(m) {
    const card = q.card;
    if (m.planes) {
      if (card && card.streaming && m.generation === card.generation) playStretch(card, m);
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
    const region = kind === 1 ? highlightText : screenText;
    if (region.textContent !== text) region.textContent = text;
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
    },
  };
  unpack('quillmar.data.gz').then((files) => {
    issueFiles = files;
    const program = document.createElement('script');
    program.src = 'quillmar.js';
    document.body.appendChild(program);
  }, (error) => {
    help.textContent = 'The issue could not be loaded (' + error.message + ').';
  });
})();
