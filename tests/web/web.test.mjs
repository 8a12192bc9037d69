// The web edition in headless Chromium, driven as a person would, against
// the simulated PC given the same inputs: the same program shows the same
// screens. QM_WEB_SITE is the built site, QM_BUILD the native build (its
// quillmar-sim and the sample issue).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, screenText, sleep } from './browser.mjs';
import { countDiffering, readPngRgb } from './png.mjs';

const site = process.env.QM_WEB_SITE || new URL('../../build-web/site', import.meta.url).pathname;
const build = process.env.QM_BUILD || new URL('../../build', import.meta.url).pathname;
const keep = process.env.QM_WEB_SHOTS;  // a folder for the browser's screenshots, when set

// Runs the simulated PC on a copy of the sample issue; answers the folder
// with its shots and what it wrote on the console.
function runSim(script) {
  const dir = mkdtempSync(join(tmpdir(), 'quillmar-web-sim-'));
  for (const name of readdirSync(join(build, 'issue'))) {
    if (/^quillmar\.dt\d$|\.DAT$/.test(name)) cpSync(join(build, 'issue', name), join(dir, name));
  }
  writeFileSync(join(dir, 'script.txt'), script);
  let output = '';
  let code = 0;
  try {
    output = execFileSync(join(build, 'quillmar-sim'), ['--script', 'script.txt'], { cwd: dir, encoding: 'utf8' });
  } catch (e) {
    output = e.stdout;
    code = e.status;
  }
  return { dir, output, code };
}

test('a session: the sound prompt, no sound, the main menu, an article, a section, a page turn, the end', async () => {
  // The same inputs for the simulated PC, with time enough for each screen
  // to settle.
  const sim = runSim([
    'key 0', 'wait 240', 'point 300 152', 'wait 30', 'shot main.png',
    'click left', 'wait 60', 'shot article.png', 'click right', 'wait 60',
    'point 300 200', 'wait 30', 'click left', 'wait 60', 'shot section-1.png',
    'point 700 200', 'wait 60', 'shot section-2.png',
    'click right', 'wait 60', 'click right', 'wait 300', '',
  ].join('\n'));
  const browser = await launch(site, { query: '?lock=0' });
  try {
    const opened = await browser.open();
    await browser.waitFor(`${screenText}.includes('Select Sound Card')`, 30000, 'the sound prompt');
    const toPrompt = Date.now() - opened;
    assert.equal(await browser.evaluate('document.documentElement.lang'), 'en');
    assert.ok(await browser.evaluate("quillmar.canvas.getAttribute('aria-label')"));

    await browser.key('0');
    const shots = {};
    const capture = async (name) => {
      await browser.waitSettled(500);
      shots[name] = await browser.canvasRgb();
      if (keep) await browser.screenshot(join(keep, `web-${name}.png`));
    };
    await sleep(500);
    await browser.pointAt(300, 152);
    await capture('main');
    // For screen readers: the menu's text, the highlighted item, the title.
    const view = async () => browser.evaluate(`[document.title, ${screenText},
      document.getElementById('highlight-text').textContent]`);
    let [title, text, highlighted] = await view();
    assert.match(text, /Introduction[\s\S]*Final Notes/);
    assert.equal(highlighted, 'Introduction');
    assert.match(title, /Main Menu/);
    await browser.click('left');
    await capture('article');
    [title, text] = await view();
    assert.match(title, /^Quillmar - .*Introduction.* - page 1 of \d+$/i);
    assert.ok(text.split('\n').length >= 18, `the page's lines: ${text}`);
    await browser.click('right');
    await browser.waitSettled(500);
    await browser.pointAt(300, 200);
    await browser.waitSettled(300);
    await browser.click('left');
    await capture('section-1');
    // Pushing against the canvas's right edge turns the page.
    await browser.pointAt(639, 200);
    await capture('section-2');
    await browser.click('right');
    await browser.waitSettled(500);
    await browser.click('right');
    const code = await browser.waitFor('quillmar.exitCode !== null && String(quillmar.exitCode)', 20000, 'the end');
    assert.equal(code, String(sim.code));
    assert.equal(code, '0');
    assert.match(await browser.evaluate("document.getElementById('help').textContent"), /exit code 0/);
    // The closing screen: the text the simulated PC wrote last.
    const closing = (await browser.evaluate(screenText)).trim();
    assert.ok(closing.includes('See you in Issue #2'), closing);
    const simLines = sim.output.split('\f\n').pop().trim();
    assert.equal(closing, simLines.replace(/\r/g, ''));

    for (const name of ['main', 'article', 'section-1', 'section-2']) {
      const expected = readPngRgb(join(sim.dir, `${name}.png`));
      assert.equal(expected.width, 640);
      assert.equal(expected.height, 480);
      const differing = countDiffering(shots[name], expected.rgb);
      if (differing && keep) writeFileSync(join(keep, `web-${name}.rgb`), shots[name]);
      assert.equal(differing, 0, `${name}: ${differing} pixels differ from the simulated PC's shot`);
    }
    console.log(`page open to the sound prompt: ${toPrompt} ms`);
  } finally {
    await browser.close();
    rmSync(sim.dir, { recursive: true, force: true });
  }
});

// Opens the page, answers the sound prompt with no sound and clicks the
// main menu's line at (x, y).
async function openWithoutSound(browser, x, y) {
  await browser.open();
  await browser.waitFor(`${screenText}.includes('Select Sound Card')`, 30000, 'the sound prompt');
  await browser.key('0');
  await sleep(500);
  await browser.pointAt(x, y);
  await browser.waitSettled(500);
  await browser.click('left');
  await browser.waitSettled(500);
}

test('pointer lock: after the first click the mouse gives motion, and pushing right turns the page', async () => {
  const sim = runSim(['key 0', 'wait 240', 'point 300 152', 'wait 30', 'click left', 'wait 60',
                      'move 1000 0', 'wait 60', 'shot turned.png', 'key ctrl-break', 'wait 60', ''].join('\n'));
  const browser = await launch(site);
  try {
    await openWithoutSound(browser, 300, 152);
    assert.equal(await browser.evaluate('document.pointerLockElement === quillmar.canvas'), true);
    // 1000 mickeys to the right, in one movement.
    const at = browser.last;
    await browser.pointAtPage(at.x + 1000, at.y);
    await browser.waitSettled(500);
    const turned = await browser.canvasRgb();
    const expected = readPngRgb(join(sim.dir, 'turned.png'));
    assert.equal(countDiffering(turned, expected.rgb), 0, "the page after the push differs from the simulated PC's");
  } finally {
    await browser.close();
    rmSync(sim.dir, { recursive: true, force: true });
  }
});

test('keys and the wheel turn pages as the simulated PC\'s keys do', async () => {
  const sim = runSim(['key 0', 'wait 240', 'point 300 200', 'wait 30', 'click left', 'wait 60',
                      'key right', 'wait 60', 'shot next.png', 'key left', 'wait 60', 'shot back.png',
                      'key ctrl-break', 'wait 60', ''].join('\n'));
  const browser = await launch(site, { query: '?lock=0' });
  try {
    await openWithoutSound(browser, 300, 200);
    await browser.key('ArrowRight');
    await browser.waitSettled(500);
    const next = await browser.canvasRgb();
    // The wheel away from the reader: the page before.
    await browser.wheel(-100);
    await browser.waitSettled(500);
    const back = await browser.canvasRgb();
    assert.equal(countDiffering(next, readPngRgb(join(sim.dir, 'next.png')).rgb), 0, 'Right: the next page');
    assert.equal(countDiffering(back, readPngRgb(join(sim.dir, 'back.png')).rgb), 0, 'the wheel: the page before');
  } finally {
    await browser.close();
    rmSync(sim.dir, { recursive: true, force: true });
  }
});

test('a missing file stops the reader with the run-time error on the canvas and its code', async () => {
  const browser = await launch(site);
  try {
    // The index taken out of the file system before the program starts.
    await browser.beforePage(`Object.defineProperty(window, 'Module', { configurable: true, set(m) {
      m.onRuntimeInitialized = () => FS.unlink('/issue/quillmar.dt0');
      Object.defineProperty(window, 'Module', { value: m, writable: true, configurable: true });
    } });`);
    await browser.open();
    const code = await browser.waitFor('quillmar.exitCode !== null && String(quillmar.exitCode)', 20000, 'the end');
    assert.equal(code, '2');
    assert.match(await browser.evaluate(screenText), /Runtime error 2 at open quillmar\.dt0\./);
    if (keep) await browser.screenshot(join(keep, 'web-missing-file.png'));
  } finally {
    await browser.close();
  }
});

// The levels of what the card played, every 100 ms over the next `ms`.
async function levelsFor(browser, ms) {
  const levels = [];
  for (const end = Date.now() + ms; Date.now() < end;) {
    const level = await browser.evaluate('quillmar.soundLevel()');
    if (level !== null) levels.push(level);
    await sleep(100);
  }
  return levels;
}
const mean = (levels) => levels.reduce((a, b) => a + b, 0) / levels.length;

test('sound: the key that answers the prompt lets the song play, - lowers it within two periods, 1 switches, the end fades it out', async () => {
  const browser = await launch(site);
  try {
    await browser.open();
    await browser.waitFor(`${screenText}.includes('Select Sound Card')`, 30000, 'the sound prompt');
    // A Sound Blaster 16, its port, IRQ and DMA channel detected.
    await browser.key('5');
    for (const question of ['Select Base I/O Address', 'Select IRQ', 'Select DMA Channel']) {
      await browser.waitFor(`${screenText}.includes('${question}')`, 10000, question);
      await browser.key('Enter');
    }
    await browser.waitFor('quillmar.audio && quillmar.audio.state', 10000, 'the sound card');
    assert.equal(await browser.evaluate('quillmar.audio.sampleRate'), 44100);
    // The context takes the sound in the host device's periods (512 frames
    // at 44.1 kHz): a volume change is heard within two of them.
    assert.ok(await browser.evaluate('quillmar.audio.baseLatency * 44100') <= 512,
              `the context's period: ${await browser.evaluate('quillmar.audio.baseLatency * 44100')} frames`);
    await browser.waitFor('quillmar.soundLevel() > 0.001', 20000, 'a song playing');
    const full = mean(await levelsFor(browser, 1500));
    assert.ok(full > 0.01, `the song plays at level ${full}`);
    for (let i = 0; i < 40; i++) await browser.key('-');
    await sleep(300);
    const lowered = mean(await levelsFor(browser, 1500));
    assert.ok(lowered < full * 0.6, `40 presses of - take the level from ${full} to ${lowered}`);
    assert.ok(lowered > 0, 'the song still plays');
    console.log(`song level ${full.toFixed(4)}, after 40 presses of - ${lowered.toFixed(4)}`);
    // Song 1 instead, at the same level.
    await browser.key('1');
    await sleep(500);
    assert.ok(mean(await levelsFor(browser, 1000)) > 0.001, 'song 1 plays');
    // Every stretch of the song came in time to follow the one before.
    assert.equal(await browser.evaluate('quillmar.sound.late'), 0, 'stretches that came too late (gaps)');
    // A right click on the main menu quits: the music fades to silence
    // before the card is released.
    await browser.pointAt(320, 240);
    await browser.click('right');
    const fading = [];
    while (await browser.evaluate('quillmar.exitCode === null')) {
      const level = await browser.evaluate('quillmar.soundLevel()');
      if (level !== null) fading.push(level);
      await sleep(50);
    }
    assert.equal(await browser.evaluate('String(quillmar.exitCode)'), '0');
    const last = fading.slice(-3);
    assert.ok(last.length === 3 && last[2] < lowered * 0.25 && mean(last) < lowered * 0.5,
              `the last levels before the release fall towards silence: ${last}`);
    assert.equal(await browser.evaluate('quillmar.audio'), null, 'the card is released');
  } finally {
    await browser.close();
  }
});
