// The web edition's figures (make web-figures): the site's size, plain and
// gzipped; the time from opening the page to the sound prompt in headless
// Chromium; the CPU time the browser's processes take while the reader
// idles on the main menu, without sound and with a song playing, beside
// what a page that only plays a buffer at the same period takes (all of
// Chromium's processes: the audio service plays either); the volume key's
// delay that the sound card's period gives.
//
//   node tests/web/figures.mjs SITE          every figure, as lines of text
//   node tests/web/figures.mjs SITE --song   the song and the buffer alone,
//                                            and a last line of JSON (make bench)
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launch, screenText, sleep } from './browser.mjs';

const site = process.argv[2] || new URL('../../build-web/site', import.meta.url).pathname;
const songOnly = process.argv.includes('--song');

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

if (!songOnly) {
  let plain = 0, gzipped = 0;
  const rows = [];
  for (const path of files(site)) {
    const bytes = readFileSync(path);
    const packed = gzipSync(bytes, { level: 9 }).length;
    plain += bytes.length;
    gzipped += packed;
    rows.push(`  ${path.slice(site.length + 1).padEnd(36)} ${String(bytes.length).padStart(9)} ${String(packed).padStart(9)}`);
  }
  console.log('site files (bytes, gzipped):');
  console.log(rows.join('\n'));
  console.log(`site total: ${(plain / 1e6).toFixed(2)} MB, gzipped ${(gzipped / 1e6).toFixed(2)} MB`);
}

// CPU time (ns, every thread's) of a process and its descendants, by the
// kind of Chromium process (the tab is the renderer; the audio service is a
// utility process).
function treeTicks(root) {
  const children = new Map();
  const info = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const kind = /--type=([a-z-]+)/.exec(readFileSync(`/proc/${name}/cmdline`, 'utf8'));
      let ns = 0;
      for (const tid of readdirSync(`/proc/${name}/task`)) {
        try { ns += Number(readFileSync(`/proc/${name}/task/${tid}/schedstat`, 'utf8').split(' ')[0]); } catch (e) { /* gone */ }
      }
      info.set(Number(name), { ticks: ns, kind: kind ? kind[1] : 'browser' });
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch (e) { /* gone */ }
  }
  const sums = { all: 0 };
  const walk = (pid) => {
    const i = info.get(pid);
    if (i) { sums.all += i.ticks; sums[i.kind] = (sums[i.kind] || 0) + i.ticks; }
    for (const c of children.get(pid) || []) walk(c);
  };
  walk(root);
  return sums;
}

// The CPU time (ns) of each thread of the tab's processes, by the thread's
// name: where the tab's time goes.
function rendererThreads(root) {
  const times = new Map();
  const visit = (pid) => {
    let kids = [];
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (cmdline.includes('--type=renderer')) {
        for (const tid of readdirSync(`/proc/${pid}/task`)) {
          const comm = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
          const name = tid === String(pid) ? 'main thread' : comm;
          const ns = Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
          times.set(name, (times.get(name) || 0) + ns);
        }
      }
      kids = readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
    } catch (e) { /* gone */ }
    for (const kid of kids) visit(Number(kid));
  };
  visit(root);
  return times;
}

// Percent of one core on the main menu, the pointer still, over `windows`
// stretches of ten seconds in a row: their mean, and the mean without the
// one that took the most (the browser's own housekeeping comes in bursts,
// one about half a minute after it starts); `threads`: the tab's threads
// that took the most, in the stretches kept.
async function idleOnTheMenu(browser, options) {
  await sleep(500);
  await browser.pointAt(300, 152);
  await browser.waitSettled(1500);
  return measure(browser, options);
}
const cost = {};
async function measure(browser, { threads = false, windows = 1 } = {}) {
  const taken = [];
  let ticks = treeTicks(browser.pid);
  let times = rendererThreads(browser.pid);
  let started = Date.now();
  for (let w = 0; w < windows; w++) {
    await sleep(10000);
    const ticksAfter = treeTicks(browser.pid);
    const timesAfter = rendererThreads(browser.pid);
    const now = Date.now();
    const seconds = (now - started) / 1000;
    const spent = [...timesAfter].map(([name, ns]) => [name, (ns - (times.get(name) || 0)) / 1e7 / seconds]);
    spent.sort((a, b) => b[1] - a[1]);
    taken.push({
      tab: spent.reduce((sum, [, p]) => sum + p, 0),
      all: ((ticksAfter.all || 0) - (ticks.all || 0)) / 1e7 / seconds,
      spent,
    });
    [ticks, times, started] = [ticksAfter, timesAfter, now];
  }
  const highest = taken.reduce((h, t, i) => (t.tab > taken[h].tab ? i : h), 0);
  const kept = windows > 1 ? taken.filter((_, i) => i !== highest) : taken;
  const mean = (list, f) => list.reduce((sum, t) => sum + f(t), 0) / list.length;
  const tab = mean(kept, (t) => t.tab), all = mean(kept, (t) => t.all);
  let line = `the tab ${tab.toFixed(2)}%, all of Chromium ${all.toFixed(2)}% of one core`;
  if (windows > 1) {
    line += ` (${kept.length} stretches of 10 s, the busiest of ${windows} left out: the tab ${taken[highest].tab.toFixed(2)}% in it,` +
            ` ${mean(taken, (t) => t.tab).toFixed(2)}% over all ${windows})`;
  }
  if (threads) {
    const names = new Map();
    for (const t of kept) for (const [name, p] of t.spent) names.set(name, (names.get(name) || 0) + p / kept.length);
    const spent = [...names].sort((a, b) => b[1] - a[1]);
    line += ` (the tab's threads: ${spent.slice(0, 4).map(([name, p]) => `${name} ${p.toFixed(2)}%`).join(', ')})`;
  }
  return { line, tab, all };
}

// What the browser itself takes to play sound in periods of `periodSeconds`:
// a page with nothing but an AudioContext that plays a looping buffer
// through a gain, as the reader's card plays its stretches.
async function contextAlone(site, periodSeconds, windows) {
  const browser = await launch(site);
  try {
    await browser.client.Page.navigate({ url: browser.url.replace('index.html', 'quillmar.webmanifest') });
    await sleep(1000);
    const r = await browser.client.Runtime.evaluate({
      userGesture: true, awaitPromise: true, returnByValue: true, expression: `(async () => {
        const audio = new AudioContext({ sampleRate: 44100, latencyHint: ${periodSeconds} });
        const buffer = new AudioBuffer({ length: 131072, numberOfChannels: 2, sampleRate: 44100 });
        for (let c = 0; c < 2; c++) buffer.getChannelData(c).forEach((_, i, d) => { d[i] = 0.3 * Math.sin(i * 0.05); });
        const source = new AudioBufferSourceNode(audio, { buffer, loop: true });
        const gain = new GainNode(audio);
        source.connect(gain).connect(audio.destination);
        source.start();
        await audio.resume();
        window.audio = audio;
        return audio.baseLatency;
      })()` });
    await sleep(1500);
    cost.buffer = await measure(browser, { threads: true, windows });
    return `${cost.buffer.line}, its periods ${(1000 * r.result.value).toFixed(1)} ms`;
  } finally {
    await browser.close();
  }
}

const prompts = [];
const idle = [];
let period = 0;
for (let run = songOnly ? 1 : 0; run < (songOnly ? 2 : 5); run++) {
  const browser = await launch(site, { query: '?lock=0' });
  try {
    const opened = await browser.open();
    await browser.waitFor(`${screenText}.includes('Select Sound Card')`, 30000);
    prompts.push(Date.now() - opened);
    if (run === 0) {
      await browser.key('0');
      idle.push(`no sound: ${(await idleOnTheMenu(browser, { windows: 6 })).line}`);
    } else if (run === 1) {
      for (const key of ['5', 'Enter', 'Enter', 'Enter']) { await browser.key(key); await sleep(200); }
      await browser.waitFor('quillmar.sound.frames > 0', 20000);
      cost.song = await idleOnTheMenu(browser, { threads: true, windows: 6 });
      idle.push(`a song playing (Sound Blaster 16): ${cost.song.line}`);
      period = await browser.evaluate('quillmar.audio.baseLatency');
      // A volume change is heard from the next period the context renders,
      // after the one being played: two periods at worst, as on the host.
      const periodMs = period * 1000;
      const output = await browser.evaluate('quillmar.audio.outputLatency * 1000');
      idle.push(`volume key to sound, worst case: ${(2 * periodMs).toFixed(1)} ms (two periods of ${periodMs.toFixed(1)} ms;` +
                ` the device's own latency after them ${output.toFixed(0)} ms); stretches that came late:` +
                ` ${await browser.evaluate('quillmar.sound.late')}`);
    }
  } finally {
    await browser.close();
  }
}
idle.push(`the same, the browser's own part (a page with only an AudioContext playing a looping buffer): ` +
          await contextAlone(site, period, 6));
const ratio = cost.song.all / cost.buffer.all;
idle.push(`the song against the page that only plays a buffer, all of Chromium's processes: ${cost.song.all.toFixed(2)}%` +
          ` against ${cost.buffer.all.toFixed(2)}% of one core, ${ratio.toFixed(2)} times`);
const load = readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
prompts.sort((a, b) => a - b);
if (!songOnly) console.log(`page open to the sound prompt: median ${prompts[2]} ms (${prompts.join(', ')})`);
console.log(`load average (1 min): ${load}`);
for (const line of idle) console.log(/^(volume|the same|the song)/.test(line) ? line : `idle on the main menu, ${line}`);
if (songOnly) {
  console.log(JSON.stringify({ song: { tab: cost.song.tab, all: cost.song.all }, buffer: { tab: cost.buffer.tab, all: cost.buffer.all },
                               ratio, periodMs: 1000 * period, load: Number(load) }));
}
