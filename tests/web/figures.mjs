// The web edition's figures (make web-figures): the site's size, plain and
// gzipped; the time from opening the page to the sound prompt in headless
// Chromium; the CPU time the browser's processes take while the reader
// idles on the main menu for ten seconds, without sound and with a song
// playing, and the volume key's delay that the sound card's period gives.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launch, sleep } from './browser.mjs';

const site = process.argv[2] || new URL('../../build-web/site', import.meta.url).pathname;

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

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

// CPU ticks (user + system) of a process and its descendants, by the kind
// of Chromium process (the tab is the renderer).
const kTicks = 100;
function treeTicks(root) {
  const children = new Map();
  const info = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const kind = /--type=([a-z-]+)/.exec(readFileSync(`/proc/${name}/cmdline`, 'utf8'));
      info.set(Number(name), { ticks: Number(fields[11]) + Number(fields[12]), kind: kind ? kind[1] : 'browser' });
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

// Percent of one core over ten seconds on the main menu, the pointer still;
// `threads`: the tab's threads that took the most.
async function idleOnTheMenu(browser, threads = false) {
  await sleep(500);
  await browser.pointAt(300, 152);
  await browser.waitSettled(1500);
  const before = treeTicks(browser.pid);
  const threadsBefore = rendererThreads(browser.pid);
  const started = Date.now();
  await sleep(10000);
  const after = treeTicks(browser.pid);
  const threadsAfter = rendererThreads(browser.pid);
  const seconds = (Date.now() - started) / 1000;
  const percent = (kind) => ((100 * ((after[kind] || 0) - (before[kind] || 0)) / kTicks) / seconds).toFixed(2);
  let line = `the tab ${percent('renderer')}%, all of Chromium ${percent('all')}% of one core`;
  if (threads) {
    const spent = [...threadsAfter].map(([name, ns]) => [name, (ns - (threadsBefore.get(name) || 0)) / 1e7 / seconds]);
    spent.sort((a, b) => b[1] - a[1]);
    line += ` (the tab's threads: ${spent.slice(0, 4).map(([name, p]) => `${name} ${p.toFixed(2)}%`).join(', ')})`;
  }
  return line;
}

const prompts = [];
const idle = [];
for (let run = 0; run < 5; run++) {
  const browser = await launch(site, { query: '?lock=0' });
  try {
    const opened = await browser.open();
    await browser.waitFor("document.getElementById('screen-text').textContent.includes('Select Sound Card')", 30000);
    prompts.push(Date.now() - opened);
    if (run === 0) {
      await browser.key('0');
      idle.push(`no sound: ${await idleOnTheMenu(browser)}`);
    } else if (run === 1) {
      for (const key of ['5', 'Enter', 'Enter', 'Enter']) { await browser.key(key); await sleep(200); }
      await browser.waitFor('quillmar.soundLevel() > 0.001', 20000);
      idle.push(`a song playing (Sound Blaster 16): ${await idleOnTheMenu(browser, true)}`);
      // A volume change is heard from the next period the context renders,
      // after the one being played: two periods at worst, as on the host.
      const period = await browser.evaluate('quillmar.audio.baseLatency * 1000');
      const output = await browser.evaluate('quillmar.audio.outputLatency * 1000');
      idle.push(`volume key to sound, worst case: ${(2 * period).toFixed(1)} ms (two periods of ${period.toFixed(1)} ms;` +
                ` the device's own latency after them ${output.toFixed(0)} ms); stretches that came late:` +
                ` ${await browser.evaluate('quillmar.sound.late')}`);
    }
  } finally {
    await browser.close();
  }
}
prompts.sort((a, b) => a - b);
console.log(`page open to the sound prompt: median ${prompts[2]} ms (${prompts.join(', ')})`);
console.log(`load average (1 min): ${readFileSync('/proc/loadavg', 'utf8').split(' ')[0]}`);
for (const line of idle) console.log(line.startsWith('volume') ? line : `idle on the main menu for 10 s, ${line}`);
