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
// The program reaches the card through quillmar.openSound, closeSound,
// soundPost, soundRequest and soundLevel (web_library.js).
import { q } from './page-record.js';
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
export function resumeSound() {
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
