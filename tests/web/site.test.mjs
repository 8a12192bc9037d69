// qmpack site: the web edition of another issue (tests/issue2, with its own
// layout and 70 articles) made from the reader's web build, at most 3 MB,
// read in headless Chromium against the simulated PC given the same inputs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, screenText, sleep } from './browser.mjs';
import { countDiffering, readPngRgb } from './png.mjs';

const site = process.env.QM_WEB_SITE || new URL('../../build-web/site', import.meta.url).pathname;
const build = process.env.QM_BUILD || new URL('../../build', import.meta.url).pathname;
const sources = new URL('../issue2', import.meta.url).pathname;

function folderBytes(dir) {
  let total = 0;
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    const info = statSync(path);
    total += info.isDirectory() ? folderBytes(path) : info.size;
  }
  return total;
}

test('the second issue\'s web edition: its menu, its own section with the 67th article, its closing screen', async () => {
  const work = mkdtempSync(join(tmpdir(), 'quillmar-site-'));
  const issue = join(work, 'issue');
  const out = join(work, 'site');
  try {
    execFileSync(join(build, 'qmpack'), ['build', sources, issue]);
    const said = execFileSync(join(build, 'qmpack'), ['site', issue, out, '--web', site], { encoding: 'utf8' });
    assert.match(said, /wrote the web edition/);
    // Its service worker is a new version: a browser that kept another
    // build's site does not go on serving that one.
    const version = (dir) => /const kVersion = '([0-9a-f]+)'/.exec(readFileSync(join(dir, 'quillmar-sw.js'), 'utf8'))[1];
    assert.notEqual(version(out), version(site));
    const bytes = folderBytes(out);
    assert.ok(bytes <= 3 * 1024 * 1024, `the site holds ${bytes} bytes`);

    // The main menu; Harbour Lights (row 10) and its first item, article 67;
    // back twice, Quit (row 17).
    writeFileSync(join(issue, 'script.txt'), [
      'key 0', 'wait 240', 'point 300 160', 'wait 30', 'shot main.png',
      'click left', 'wait 60', 'point 300 144', 'wait 30', 'shot section.png',
      'click left', 'wait 60', 'shot article.png', 'click right', 'wait 60',
      'click right', 'wait 60', 'point 300 272', 'wait 30', 'click left', 'wait 300', '',
    ].join('\n'));
    const simOutput = execFileSync(join(build, 'quillmar-sim'), ['--script', 'script.txt'], { cwd: issue, encoding: 'utf8' });

    const browser = await launch(out, { query: '?lock=0' });
    try {
      await browser.open();
      await browser.waitFor(`${screenText}.includes('Select Sound Card')`, 30000, 'the sound prompt');
      await browser.key('0');
      const shots = {};
      const capture = async (name) => {
        await browser.waitSettled(500);
        shots[name] = await browser.canvasRgb();
      };
      await sleep(500);
      await browser.pointAt(300, 160);
      await capture('main');
      assert.match(await browser.evaluate('document.title'), /Lighthouse Review #2 - Main Menu/);
      await browser.click('left');
      await browser.waitSettled(500);
      await browser.pointAt(300, 144);
      await capture('section');
      assert.match(await browser.evaluate('document.title'), /Harbour Lights - page 1 of 1/);
      await browser.click('left');
      await capture('article');
      assert.match(await browser.evaluate('document.title'), /The Sixty-Seventh Article/);
      await browser.click('right');
      await browser.waitSettled(500);
      await browser.click('right');
      await browser.waitSettled(500);
      await browser.pointAt(300, 272);
      await browser.waitSettled(300);
      await browser.click('left');
      const code = await browser.waitFor('quillmar.exitCode !== null && String(quillmar.exitCode)', 20000, 'the end');
      assert.equal(code, '0');
      const closing = (await browser.evaluate(screenText)).trim();
      assert.ok(closing.includes('Issue 3 when the fog lifts.'), closing);
      assert.equal(closing, simOutput.split('\f\n').pop().trim().replace(/\r/g, ''));
      for (const name of ['main', 'section', 'article']) {
        const expected = readPngRgb(join(issue, `${name}.png`));
        const differing = countDiffering(shots[name], expected.rgb);
        assert.equal(differing, 0, `${name}: ${differing} pixels differ from the simulated PC's shot`);
      }
    } finally {
      await browser.close();
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

test('the manifest: an id, icons of 192 and 512 pixels, a maskable one with its drawing in the safe zone', () => {
  const manifest = JSON.parse(readFileSync(join(site, 'quillmar.webmanifest'), 'utf8'));
  assert.equal(manifest.id, './');
  const icons = manifest.icons.map((i) => ({ ...i, png: readPngRgb(join(site, i.src)) }));
  assert.deepEqual(icons.map((i) => [i.sizes, i.purpose]), [['192x192', 'any'], ['512x512', 'any'], ['512x512', 'maskable']]);
  // Each drawn at its size, none blown up from a smaller one: the edges of
  // the letter stay sharp, a step of more than half the range between
  // neighbouring pixels somewhere (a blow-up of seven times spreads each
  // step over seven pixels: 34 at most).
  const luminance = (rgb, i) => 0.2126 * rgb[i] + 0.7152 * rgb[i + 1] + 0.0722 * rgb[i + 2];
  for (const { src, sizes, png: { width, height, rgb } } of icons) {
    assert.equal(`${width}x${height}`, sizes, src);
    let step = 0;
    for (let i = 0; i + 3 < rgb.length; i += 3) step = Math.max(step, Math.abs(luminance(rgb, i) - luminance(rgb, i + 3)));
    assert.ok(step > 128, `${src}: the largest step between neighbours ${step.toFixed(1)}`);
  }
  // The maskable icon: opaque; outside the safe zone (the circle of 80% of
  // the side that every launcher's shape keeps) only the colour of its corner.
  const { width, rgb, alpha } = icons[2].png;
  assert.ok(alpha.every((a) => a === 255), 'opaque');
  const corner = rgb.readUIntBE(0, 3);
  let outside = 0;
  const inside = new Set();
  for (let y = 0; y < width; y++) {
    for (let x = 0; x < width; x++) {
      const colour = rgb.readUIntBE((y * width + x) * 3, 3);
      if (Math.hypot(x + 0.5 - width / 2, y + 0.5 - width / 2) > 0.4 * width) outside += colour !== corner;
      else inside.add(colour);
    }
  }
  assert.equal(outside, 0, 'pixels outside the safe zone that are not the background');
  assert.ok(inside.size > 1000, `the drawing in the safe zone: ${inside.size} colours`);
});
