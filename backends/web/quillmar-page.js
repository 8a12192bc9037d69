// The page around the reader: the canvas scaled by whole factors, the
// keyboard and the mouse queued for the program (it takes them at its next
// poll), Pointer Lock for relative motion, the sound card's AudioContext and
// worklet, the text copy for screen readers, the exit code.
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
    node: null,
    sound: { level: 0, frames: 0, levels: [] },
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
  function resumeSound() {
    if (q.audio && q.audio.state === 'suspended') q.audio.resume().catch(() => {});
  }
  // The worklet and libopenmpt as modules the AudioWorklet can load: the
  // site keeps libopenmpt gzipped, so both are made into blob URLs here.
  let workletUrl = null;
  async function soundWorkletUrl() {
    if (workletUrl) return workletUrl;
    const library = new TextDecoder().decode(await unpack('chiptune3/libopenmpt.worklet.js.gz'));
    const libraryUrl = URL.createObjectURL(new Blob([library], { type: 'text/javascript' }));
    const worklet = (await (await fetch('quillmar-sound.worklet.js')).text())
      .replace("'./chiptune3/libopenmpt.worklet.js'", JSON.stringify(libraryUrl));
    workletUrl = URL.createObjectURL(new Blob([worklet], { type: 'text/javascript' }));
    return workletUrl;
  }
  q.openSound = async function (rate, bits, channels) {
    q.closeSound();
    const audio = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
    q.audio = audio;
    await audio.audioWorklet.addModule(await soundWorkletUrl());
    const node = new AudioWorkletNode(audio, 'quillmar-sound', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2], processorOptions: { bits, channels },
    });
    const started = new Promise((resolve) => {
      const timer = setTimeout(() => resolve(false), 15000);
      node.port.onmessage = (e) => {
        const m = e.data;
        if (m.ready) { clearTimeout(timer); resolve(true); return; }
        if (m.level !== undefined) {
          q.sound.level = m.level;
          q.sound.frames = m.frames;
          q.sound.levels.push(m.level);
          if (q.sound.levels.length > 600) q.sound.levels.shift();
          return;
        }
        const pending = q.requests.get(m.id);
        if (pending) { q.requests.delete(m.id); pending(m); }
      };
    });
    node.connect(audio.destination);
    q.node = node;
    resumeSound();
    return started;
  };
  q.closeSound = function () {
    if (q.node) q.node.disconnect();
    if (q.audio) q.audio.close().catch(() => {});
    q.node = null;
    q.audio = null;
    for (const pending of q.requests.values()) pending({ code: 1, channels: 0 });
    q.requests.clear();
  };
  q.soundPost = function (message) {
    if (q.node) q.node.port.postMessage(message);
  };
  q.soundRequest = function (message, transfer) {
    if (!q.node) return Promise.resolve({ code: 1, channels: 0 });
    const id = q.nextRequest++;
    message.id = id;
    return new Promise((resolve) => {
      q.requests.set(id, resolve);
      q.node.port.postMessage(message, transfer);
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
