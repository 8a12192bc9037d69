// The sound card in the browser: libopenmpt (the chiptune3 package's
// WebAssembly build) mixing the loaded song in an AudioWorklet, at the
// context's rate (the card's), for a mono or stereo card, scaled by the
// volume (0 to 64) and quantised to the card's 8 or 16 bits. The song plays
// from its start and repeats forever, as the kit plays it on the host.
//
// Messages in: {cmd: 'load', bytes, id} answers {id, code, channels} with the
// kit's loader codes (3 not a module libopenmpt knows, 1 one it cannot load);
// 'free'; 'mixer' and 'play' with value 1 or 0; 'volume' with 0 to 64.
// Messages out: {ready: true} once libopenmpt runs; {level} every 4096
// frames: the root mean square of what was sent, and the frames sent so far.
import libopenmptPromise from './chiptune3/libopenmpt.worklet.js';

const kProbeFlagsDefault = 3;  // modules and containers
const kProbeSuccess = 1;
const kChunkFrames = 4096;

let mpt = null;
const ready = libopenmptPromise().then((m) => { mpt = m; });

class QuillmarSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions || {};
    this.bits = o.bits === 8 ? 8 : 16;
    this.channels = o.channels === 1 ? 1 : 2;
    this.module = 0;
    this.mixing = false;
    this.playing = false;
    this.volume = 64;
    this.buffer = 0;
    this.sum = 0;
    this.count = 0;
    this.frames = 0;
    this.port.onmessage = (e) => this.handle(e.data);
    ready.then(() => {
      this.buffer = mpt._malloc(kChunkFrames * 2 * 4);
      this.port.postMessage({ ready: true });
    });
  }

  freeModule() {
    if (this.module) mpt._openmpt_module_destroy(this.module);
    this.module = 0;
    this.playing = false;
  }

  // The kit's loader: 0 loaded (the old song replaced), 3 not a module, 1
  // recognised but it does not load.
  load(bytes) {
    const data = new Uint8Array(bytes);
    const size = data.length;
    const at = mpt._malloc(Math.max(size, 1));
    mpt.HEAPU8.set(data, at);
    const probe = mpt._openmpt_probe_file_header;
    // 64-bit arguments are BigInts, or two 32-bit halves in a build without them.
    const result = probe.length >= 12
      ? probe(kProbeFlagsDefault, 0, at, size, size, 0, 0, 0, 0, 0, 0, 0)
      : probe(BigInt(kProbeFlagsDefault), at, size, BigInt(size), 0, 0, 0, 0, 0, 0);
    let reply = { code: 3, channels: 0 };
    if (result === kProbeSuccess) {
      const module = mpt._openmpt_module_create_from_memory2(at, size, 0, 0, 0, 0, 0, 0, 0);
      if (!module) {
        reply = { code: 1, channels: 0 };
      } else {
        this.freeModule();
        this.module = module;
        reply = { code: 0, channels: mpt._openmpt_module_get_num_channels(module) };
      }
    }
    mpt._free(at);
    return reply;
  }

  handle(m) {
    if (!mpt) return;
    switch (m.cmd) {
      case 'load': {
        const reply = this.load(m.bytes);
        reply.id = m.id;
        this.port.postMessage(reply);
        break;
      }
      case 'free': this.freeModule(); break;
      case 'mixer': this.mixing = m.value !== 0; break;
      case 'play':
        this.playing = m.value !== 0 && this.module !== 0;
        if (this.playing) {
          mpt._openmpt_module_set_repeat_count(this.module, -1);
          mpt._openmpt_module_set_position_order_row(this.module, 0, 0);
        }
        break;
      case 'volume': this.volume = Math.max(0, Math.min(64, m.value | 0)); break;
      default: break;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out[1] || out[0];
    const n = left.length;
    let got = 0;
    if (this.module && this.mixing && this.playing && this.buffer) {
      got = this.channels === 2
        ? mpt._openmpt_module_read_interleaved_float_stereo(this.module, sampleRate, n, this.buffer)
        : mpt._openmpt_module_read_float_mono(this.module, sampleRate, n, this.buffer);
      const f = mpt.HEAPF32;
      const base = this.buffer >> 2;
      const steps = this.bits === 16 ? 32767 : 127;
      const scale = (this.volume / 64) * steps;
      const stereo = this.channels === 2;
      let sum = 0;
      for (let i = 0; i < got; i++) {
        let l = stereo ? f[base + 2 * i] * scale : f[base + i] * scale;
        l = Math.round(l > steps ? steps : l < -steps ? -steps : l) / steps;
        let r = l;
        if (stereo) {
          r = f[base + 2 * i + 1] * scale;
          r = Math.round(r > steps ? steps : r < -steps ? -steps : r) / steps;
        }
        left[i] = l;
        right[i] = r;
        sum += l * l + r * r;
      }
      this.sum += sum;
    }
    this.count += n;
    this.frames += n;
    if (this.count >= kChunkFrames) {
      this.port.postMessage({ level: Math.sqrt(this.sum / (2 * this.count)), frames: this.frames });
      this.sum = 0;
      this.count = 0;
    }
    return true;
  }
}

registerProcessor('quillmar-sound', QuillmarSound);
