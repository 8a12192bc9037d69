// The sound card's mixer in the browser: libopenmpt (the chiptune3
// package's WebAssembly build) in a worker of its own, mixing the loaded
// song at the card's rate, mono or stereo, in long stretches that the page
// schedules on its AudioContext (quillmar-page.js). The song plays from its
// start and repeats forever, as the kit plays it on the host. The volume and
// the card's depth are applied by the page's audio graph as the sound plays,
// so a stretch mixed ahead is never stale.
//
// Messages in: {cmd: 'card', rate, channels}; {cmd: 'load', bytes, id}
// answers {id, code, channels} with the kit's loader codes (3 not a module
// libopenmpt knows, 1 one it cannot load); 'free'; 'start' (the song from
// its start); {cmd: 'mix', frames, generation} answers {generation, frames,
// planes}: one Float32Array per channel, silence past the song's end;
// {cmd: 'planes', planes}: a stretch's arrays given back, to be mixed into
// again (so a playing song allocates nothing).
// Messages out besides: {ready: true} once libopenmpt runs, {failed} when it
// cannot.

const kProbeFlagsDefault = 3;  // modules and containers
const kProbeSuccess = 1;
const kMostFrames = 65536;           // one call of libopenmpt
const kMostStretchFrames = 1 << 18;  // one stretch, about 6 s at 44.1 kHz
// libopenmpt's cubic interpolation, as the kit mixes on the host.
const kRenderInterpolationFilterLength = 3;
const kInterpolationTaps = 4;

let mpt = null;
let module = 0;
let rate = 44100;
let channels = 2;
let planes = [0, 0];  // libopenmpt's buffers, one per channel
const given = [];     // arrays given back, a stretch's set each

function freeModule() {
  if (module) mpt._openmpt_module_destroy(module);
  module = 0;
}

// The kit's loader: 0 loaded (the old song replaced), 3 not a module, 1
// recognised but it does not load.
function load(bytes) {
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
    const created = mpt._openmpt_module_create_from_memory2(at, size, 0, 0, 0, 0, 0, 0, 0);
    if (!created) {
      reply = { code: 1, channels: 0 };
    } else {
      freeModule();
      module = created;
      reply = { code: 0, channels: mpt._openmpt_module_get_num_channels(module) };
    }
  }
  mpt._free(at);
  return reply;
}

// The song's next `frames` frames, one array per channel.
function mix(frames) {
  let out = given.pop();
  if (!out || out.length !== channels || out[0].length !== frames) out = null;
  if (!out) out = Array.from({ length: channels }, () => new Float32Array(frames));
  let done = 0;
  while (module && done < frames) {
    const n = Math.min(frames - done, kMostFrames);
    const got = channels === 2
      ? mpt._openmpt_module_read_float_stereo(module, rate, n, planes[0], planes[1])
      : mpt._openmpt_module_read_float_mono(module, rate, n, planes[0]);
    for (let c = 0; c < channels; c++) out[c].set(mpt.HEAPF32.subarray(planes[c] >> 2, (planes[c] >> 2) + got), done);
    done += got;
    if (got < n) break;
  }
  if (done < frames) out.forEach((plane) => plane.fill(0, done));
  return out;
}

function handle(m) {
  switch (m.cmd) {
    case 'card':
      rate = m.rate;
      channels = m.channels === 1 ? 1 : 2;
      break;
    case 'load': {
      const reply = load(m.bytes);
      reply.id = m.id;
      postMessage(reply);
      break;
    }
    case 'free': freeModule(); break;
    case 'planes':
      if (given.length < 4) given.push(m.planes);
      break;
    case 'start':
      if (module) {
        mpt._openmpt_module_set_repeat_count(module, -1);
        mpt._openmpt_module_set_render_param(module, kRenderInterpolationFilterLength, kInterpolationTaps);
        mpt._openmpt_module_set_position_order_row(module, 0, 0);
      }
      break;
    case 'mix': {
      const out = mix(Math.min(m.frames, kMostStretchFrames));
      postMessage({ generation: m.generation, frames: out[0].length, planes: out }, out.map((p) => p.buffer));
      break;
    }
    default: break;
  }
}

// Messages that come before libopenmpt runs wait for it, in order.
const waiting = [];
onmessage = (e) => { if (mpt) handle(e.data); else waiting.push(e.data); };
// libopenmpt, which the site keeps gzipped (a server that already unpacked
// it on the way is fine too), as a module of its own.
async function startLibrary() {
  const response = await fetch('chiptune3/libopenmpt.worklet.js.gz');
  if (!response.ok) throw new Error('libopenmpt: ' + response.status);
  let bytes = new Uint8Array(await response.arrayBuffer());
  if (bytes[0] === 0x1f && bytes[1] === 0x8b) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    bytes = new Uint8Array(await new Response(stream).arrayBuffer());
  }
  const url = URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' }));
  const library = await import(url);
  URL.revokeObjectURL(url);
  return library.default();
}
startLibrary().then((m) => {
  mpt = m;
  planes = [mpt._malloc(kMostFrames * 4), mpt._malloc(kMostFrames * 4)];
  postMessage({ ready: true });
  while (waiting.length) handle(waiting.shift());
}, (error) => postMessage({ failed: String(error) }));
