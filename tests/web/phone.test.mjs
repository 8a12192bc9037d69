// The web edition on a phone (390 x 844 CSS pixels with touch, as the
// DevTools protocol emulates one), in other window sizes, and offline: the
// canvas fits, the sound prompt is answered with its buttons, fingers click,
// turn and go back through the same pointer actions as the mouse, the
// reading view shows the page's text, and after one visit the site opens
// from its service worker with no network.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, screenText, sleep } from './browser.mjs';
import { readPngRgb } from './png.mjs';

const site = process.env.QM_WEB_SITE || new URL('../../build-web/site', import.meta.url).pathname;
const keep = process.env.QM_WEB_SHOTS;  // a folder for the phone's screenshots, when set
const prompt = `${screenText}.includes('Select Sound Card')`;

// The canvas's box and the page's window, in CSS pixels.
const layout = `(() => { const r = quillmar.canvas.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
           innerWidth, innerHeight, smooth: quillmar.canvas.classList.contains('smooth'),
           hint: !document.getElementById('turn-hint').hidden }; })()`;

test('a phone: the prompt\'s buttons, a tap opens, a swipe turns, two fingers and a long press go back, the reading view', async () => {
  const browser = await launch(site, { phone: true, width: 390, height: 844 });
  const title = () => browser.evaluate('document.title');
  const waitTitle = (pattern, what) => browser.waitFor(`${pattern}.test(document.title)`, 10000, what);
  const tapCanvas = async (px, py) => { const p = await browser.canvasPoint(px, py); await browser.tap(p.x, p.y); };
  try {
    await browser.open();
    await browser.waitFor(prompt, 30000, 'the sound prompt');
    let box = await browser.evaluate(layout);
    assert.ok(box.left >= 0 && box.top >= 0 && box.right <= box.innerWidth && box.bottom <= box.innerHeight,
              `the canvas inside the window: ${JSON.stringify(box)}`);
    assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01 && box.smooth, `scaled below 1x, smoothed: ${JSON.stringify(box)}`);
    assert.ok(box.hint, 'the hint to turn the phone');
    // The prompt's answers: one button per digit it accepts, its text the key.
    const keys = await browser.evaluate("[...document.querySelectorAll('#answers button')].map((b) => b.textContent)");
    assert.deepEqual(keys, ['0', '1', '2', '3', '4', '5', '6']);
    if (keep) await browser.screenshot(`${keep}/phone-prompt.png`);
    await browser.tapElement('#answers button');
    await waitTitle('/Main Menu/', 'the main menu');
    await sleep(1500);  // the fade
    assert.equal(await browser.evaluate("document.getElementById('answers').hidden"), true, 'no answers in graphics');
    if (keep) await browser.screenshot(`${keep}/phone-menu.png`);
    // A tap on Coding, then on its first item: the article's first page.
    await tapCanvas(300, 200);
    await waitTitle('/Coding - page 1 of 2/', 'the Coding menu');
    await sleep(300);
    await tapCanvas(300, 104);
    await browser.waitFor("!/Coding - page/.test(document.title) && /page 1 of \\d+$/.test(document.title)", 10000, 'an article');
    const article = await title();
    // A swipe to the left turns to the next page.
    await sleep(300);
    const from = await browser.canvasPoint(500, 250), to = await browser.canvasPoint(150, 260);
    await browser.swipe(from.x, from.y, to.x, to.y);
    await waitTitle('/page 2 of \\d+$/', 'the next page');
    assert.equal((await title()).replace('page 2', 'page 1'), article);
    if (keep) await browser.screenshot(`${keep}/phone-article.png`);
    // The reading view: the page's lines as text, with its number.
    await browser.tapElement('#reading-button');
    const reading = await browser.evaluate(`[document.getElementById('reading-heading').textContent,
      document.getElementById('reading-text').innerText, document.getElementById('reading').hidden]`);
    assert.equal(reading[2], false);
    assert.match(reading[0], /page 2 of \d+/);
    const words = (text) => text.split(/\s+/).filter(Boolean);
    const lines = (await browser.evaluate(screenText)).split('\n').slice(1).join('\n');
    assert.deepEqual(words(reading[1]), words(lines), 'the page\'s words');
    assert.ok(words(reading[1]).length >= 100, `the page's lines: ${reading[1]}`);
    if (keep) {
      await browser.evaluate("document.getElementById('reading').scrollIntoView()");
      await browser.screenshot(`${keep}/phone-reading.png`);
      await browser.evaluate('window.scrollTo(0, 0)');
    }
    // Its Previous page button turns back, and the view follows.
    await browser.tapElement('#reading-previous');
    await waitTitle('/page 1 of \\d+$/', 'the page before');
    assert.match(await browser.evaluate("document.getElementById('reading-heading').textContent"), /page 1 of/);
    await browser.tapElement('#reading-close');
    await browser.evaluate('window.scrollTo(0, 0)');
    // A tap with two fingers: back to the menu; a long press: the main menu.
    await browser.twoFingerTap((await browser.canvasPoint(320, 240)).x, (await browser.canvasPoint(320, 240)).y);
    await waitTitle('/Coding - page 1 of 2/', 'back to the Coding menu');
    // In the reading view a menu's lines are buttons: the first item opens.
    await browser.tapElement('#reading-button');
    const items = await browser.evaluate("[...document.querySelectorAll('#reading-text button.line')].map((b) => b.textContent)");
    assert.ok(items.length >= 10, `the menu's lines: ${items}`);
    await browser.tapElement('#reading-text button.line');
    await browser.waitFor(`document.title === ${JSON.stringify(article)}`, 10000, 'the first item, from the reading view');
    assert.equal(await browser.evaluate("document.getElementById('reading-text').querySelector('button')"), null,
                 'an article\'s lines are text');
    await browser.tapElement('#reading-close');
    await browser.evaluate('window.scrollTo(0, 0)');
    await browser.twoFingerTap((await browser.canvasPoint(320, 240)).x, (await browser.canvasPoint(320, 240)).y);
    await waitTitle('/Coding - page 1 of 2/', 'back to the Coding menu again');
    await sleep(300);
    const at = await browser.canvasPoint(320, 300);
    await browser.client.Input.dispatchTouchEvent({ type: 'touchStart', touchPoints: [at] });
    await sleep(800);
    await browser.client.Input.dispatchTouchEvent({ type: 'touchEnd', touchPoints: [] });
    await waitTitle('/Main Menu/', 'back to the main menu');
    // The Back button is the right button too: on the main menu it quits.
    await sleep(1000);
    await browser.tapElement('#back');
    assert.equal(await browser.waitFor('quillmar.exitCode !== null && String(quillmar.exitCode)', 20000, 'the end'), '0');
    assert.equal(await browser.evaluate("document.getElementById('back').hidden"), true);
  } finally {
    await browser.close();
  }
});

// Whether the canvas could be any larger beside the page's other lines
// (in whole device pixels, a multiple of four across): the room left across
// and, from the space above the first line (the lines are centred), down.
const slack = `(() => { const r = quillmar.canvas.getBoundingClientRect();
  const shown = [...document.body.children].filter((e) => !e.classList.contains('screen-reader') && e.id !== 'reading' &&
    e.tagName !== 'SCRIPT' && e.offsetHeight > 0);
  const across = innerWidth - 16 - r.width, down = 2 * (shown[0].getBoundingClientRect().top - 8);
  return Math.min(across, down * 4 / 3) * devicePixelRatio; })()`;

test('the canvas fits any window: whole factors from 2x, else the largest size that fits, sharp from 1x, smoothed below', async () => {
  const browser = await launch(site, { query: '?lock=0' });
  try {
    await browser.open();
    await browser.waitFor(prompt, 30000, 'the sound prompt');
    const cases = [
      // width, height, device pixels a CSS pixel, mobile: the canvas's width (null: the largest that fits), smoothed
      { width: 1920, height: 1200, ratio: 1, mobile: false, canvas: 1280, smooth: false },
      { width: 1024, height: 768, ratio: 1, mobile: false, canvas: null, smooth: false },
      { width: 820, height: 1180, ratio: 2, mobile: true, canvas: 804, smooth: false },
      { width: 1180, height: 820, ratio: 2, mobile: true, canvas: null, smooth: false },
      { width: 844, height: 390, ratio: 3, mobile: true, canvas: null, smooth: true },
      { width: 390, height: 844, ratio: 3, mobile: true, canvas: null, smooth: true },
    ];
    for (const c of cases) {
      await browser.client.Emulation.setDeviceMetricsOverride({ width: c.width, height: c.height, deviceScaleFactor: c.ratio, mobile: c.mobile });
      await browser.client.Emulation.setTouchEmulationEnabled({ enabled: c.mobile, maxTouchPoints: c.mobile ? 5 : 1 });
      if (c.mobile) await browser.tapElement('h1');  // a finger on the page: the page is for touch from then on
      await sleep(300);
      const box = await browser.evaluate(layout);
      const what = `${c.width} x ${c.height}: ${JSON.stringify(box)}`;
      assert.ok(box.left >= 0 && box.top >= 0 && box.right <= box.innerWidth + 0.5 && box.bottom <= box.innerHeight + 0.5, what);
      assert.ok(Math.abs(box.width * 3 - box.height * 4) < 1, `the aspect kept: ${what}`);
      if (!c.smooth) assert.ok(Number.isInteger(box.width * c.ratio) && Number.isInteger(box.height * c.ratio), `whole device pixels: ${what}`);
      if (c.canvas) assert.equal(box.width, c.canvas, what);
      else if (!c.smooth) assert.ok(await browser.evaluate(slack) < 4, `the largest that fits: ${what}, ${await browser.evaluate(slack)} device pixels to spare`);
      else assert.ok(box.width < 640 && box.width > 300, what);
      assert.equal(box.smooth, c.smooth, what);
      if (keep && c.width === 844) await browser.screenshot(`${keep}/phone-landscape.png`);
      // Sharp above 1x: the screen's own colours only, none mixed between
      // neighbouring pixels (the canvas's outermost device pixels aside).
      if (c.width === 1180) {
        const { data } = await browser.client.Page.captureScreenshot({ format: 'png', clip: {
          x: box.left + 1, y: box.top + 1, width: box.width - 2, height: box.height - 2, scale: 1 } });
        const { writeFileSync } = await import('node:fs');
        const shot = join(tmpdir(), `quillmar-sharp-${process.pid}.png`);
        writeFileSync(shot, Buffer.from(data, 'base64'));
        const colours = new Set();
        const own = await browser.canvasRgb();
        for (let i = 0; i < own.length; i += 3) colours.add(own.readUIntBE(i, 3));
        const { rgb } = readPngRgb(shot);
        let mixed = 0;
        for (let i = 0; i < rgb.length; i += 3) mixed += !colours.has(rgb.readUIntBE(i, 3));
        assert.equal(mixed, 0, `device pixels of colours the screen does not have, of ${rgb.length / 3}`);
      }
    }
  } finally {
    await browser.close();
  }
});

test('the hint to turn the device shows only where turning gives a canvas a fifth wider in fact', async () => {
  const browser = await launch(site, { query: '?lock=0' });
  try {
    await browser.open();
    await browser.waitFor(prompt, 30000, 'the sound prompt');
    for (const [width, height, ratio] of [[390, 844, 3], [820, 1180, 2]]) {
      const look = async (w, h) => {
        await browser.client.Emulation.setDeviceMetricsOverride({ width: w, height: h, deviceScaleFactor: ratio, mobile: true });
        await browser.client.Emulation.setTouchEmulationEnabled({ enabled: true, maxTouchPoints: 5 });
        await browser.tapElement('h1, #help');
        await sleep(300);
        return browser.evaluate(layout);
      };
      const upright = await look(width, height);
      const sideways = await look(height, width);
      assert.equal(sideways.hint, false, 'no hint sideways');
      assert.equal(upright.hint, sideways.width >= 1.2 * upright.width,
                   `${width} x ${height}: upright ${upright.width} wide, the hint ${upright.hint}; sideways ${sideways.width}`);
    }
  } finally {
    await browser.close();
  }
});

test('a slow start says it is loading after 300 ms, and not once the prompt shows', async () => {
  const browser = await launch(site, { query: '?lock=0' });
  try {
    // The files come a second late.
    await browser.beforePage(`const fetchNow = window.fetch.bind(window);
      window.fetch = (url, ...rest) => String(url).includes('quillmar.data.gz')
        ? new Promise((r) => setTimeout(r, 1000)).then(() => fetchNow(url, ...rest)) : fetchNow(url, ...rest);`);
    await browser.open();
    await browser.waitFor("!document.getElementById('loading').hidden", 10000, 'the loading line');
    assert.ok(await browser.evaluate('quillmar.loadingShownAt') >= 300, 'said after 300 ms, not before');
    assert.equal(await browser.evaluate('quillmar.presents'), 0, 'before the first screen');
    assert.match(await browser.evaluate("document.getElementById('loading').textContent"), /Loading/);
    await browser.waitFor(prompt, 30000, 'the sound prompt');
    assert.equal(await browser.evaluate("document.getElementById('loading').hidden"), true, 'the prompt shown');
  } finally {
    await browser.close();
  }
});

test('offline: after one visit the service worker has the whole site, and a reload with no network shows the prompt', async () => {
  const browser = await launch(site, { query: '?lock=0' });
  try {
    await browser.open();
    await browser.waitFor(prompt, 30000, 'the sound prompt');
    await browser.waitFor("navigator.serviceWorker.ready.then((r) => r.active && r.active.state === 'activated')", 30000, 'the service worker');
    const kept = await browser.evaluate(`caches.keys().then((keys) => Promise.all(keys.map((k) => caches.open(k)
      .then((c) => c.keys()).then((requests) => [k, requests.map((r) => new URL(r.url).pathname)]))))`);
    assert.equal(kept.length, 1, JSON.stringify(kept));
    for (const name of ['/index.html', '/quillmar.js', '/quillmar.wasm', '/quillmar.data.gz', '/quillmar-page.js',
                        '/quillmar-sound.worker.js', '/chiptune3/libopenmpt.worklet.js.gz', '/quillmar.webmanifest']) {
      assert.ok(kept[0][1].includes(name), `${name} kept: ${kept[0][1]}`);
    }
    const manifest = await browser.evaluate("fetch('quillmar.webmanifest').then((r) => r.json())");
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.orientation, 'landscape');
    for (const icon of manifest.icons) assert.ok(kept[0][1].includes('/' + icon.src), `${icon.src} kept`);
    await browser.goOffline();
    await browser.client.Page.reload({ ignoreCache: false });
    await browser.waitFor(prompt, 30000, 'the sound prompt, offline');
    await browser.key('0');
    await browser.waitFor('/Main Menu/.test(document.title)', 20000, 'the main menu, offline');
  } finally {
    await browser.close();
  }
});

// The reading view's words as the browser lays them out: a word alone on a
// line of its own while the rest of its page line stands on another (a page
// line wrapped just past the width), and whether the text is wider than the
// view.
const readingLayout = `(() => {
  const lines = (quillmar.text ?? document.getElementById('screen-text').textContent).split('\\n').slice(1);
  const source = lines.flatMap((line, i) => line.split(/\\s+/).filter(Boolean).map((word, _, all) => ({ word, count: all.length })));
  const root = document.getElementById('reading-text');
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const words = [];
  for (let node; (node = walker.nextNode());) {
    for (const m of node.data.matchAll(/\\S+/g)) {
      const range = document.createRange();
      range.setStart(node, m.index);
      range.setEnd(node, m.index + m[0].length);
      words.push({ word: m[0], top: Math.round(range.getClientRects()[0].top), block: node.parentElement });
    }
  }
  const lone = [];
  for (let i = 0; i < words.length;) {
    let j = i;
    while (j + 1 < words.length && words[j + 1].block === words[i].block && words[j + 1].top === words[i].top) j++;
    const last = j + 1 === words.length || words[j + 1].block !== words[i].block;
    if (j === i && !last && source[i] && source[i].count > 1) lone.push(words[i].word);
    i = j + 1;
  }
  const kept = [...root.querySelectorAll('.lines')].map((e) => ({ lines: e.textContent.split('\\n').length,
    shown: Math.round(e.getBoundingClientRect().height / parseFloat(getComputedStyle(e).lineHeight)) }));
  return { same: words.map((w) => w.word).join(' ') === source.map((w) => w.word).join(' '), lone, kept,
           overflow: root.scrollWidth - root.clientWidth };
})()`;

test('the reading view: a paragraph\'s lines flow at the view\'s width, the lines whose breaks matter kept, at any width', async () => {
  const browser = await launch(site, { query: '?lock=0' });
  try {
    await browser.open();
    await browser.waitFor(prompt, 30000, 'the sound prompt');
    await browser.key('0');
    await sleep(1500);
    await browser.pointAt(300, 152);
    await browser.waitSettled(500);
    await browser.click('left');
    await browser.waitFor('/Introduction - page 1 of/.test(document.title)', 10000, 'the Introduction');
    await browser.evaluate("document.getElementById('reading-button').click()");
    // A page with a table and code, as an article's page would come.
    const fixture = ['Coding - Tables - page 1 of 1', '  TABLES AND CODE',
      'A paragraph of prose that its author wrapped at seventy-two columns, as', 'the reader\'s lines are.', '',
      '  \u250c\u2500\u2500\u2500\u2500\u252c' + '\u2500'.repeat(50) + '\u2510',
      '  \u2502  1 \u2502 ' + 'Weatherglass by Brass Orchard, sixty-one votes'.padEnd(49) + '\u2502',
      '  \u2514\u2500\u2500\u2500\u2500\u2534' + '\u2500'.repeat(50) + '\u2518', '',
      '    for i := 0 to 255 do', '      sintab[i] := round(sin(i * 2 * pi / 256) * 65536)'].join('\n');
    for (const [width, height, ratio, mobile] of [[664, 800, 1, false], [780, 900, 1, false], [390, 844, 3, true]]) {
      await browser.client.Emulation.setDeviceMetricsOverride({ width, height, deviceScaleFactor: ratio, mobile });
      await sleep(300);
      const page = await browser.evaluate(readingLayout);
      const what = `${width} px: ${JSON.stringify(page)}`;
      assert.ok(page.same && page.overflow <= 0, what);
      assert.deepEqual(page.lone, [], `words alone on a line: ${what}`);
      const shown = await browser.evaluate('quillmar.text');
      await browser.evaluate(`quillmar.showText(${JSON.stringify(fixture)}, 0)`);
      const tables = await browser.evaluate(readingLayout);
      assert.ok(tables.same && tables.overflow <= 0 && tables.lone.length === 0, `${width} px: ${JSON.stringify(tables)}`);
      assert.deepEqual(tables.kept, [{ lines: 1, shown: 1 }, { lines: 3, shown: 3 }, { lines: 2, shown: 2 }],
                       `each kept line one line on screen: ${width} px`);
      await browser.evaluate(`quillmar.showText(${JSON.stringify(shown)}, 0)`);
    }
  } finally {
    await browser.close();
  }
});

test('a new edition: the page says so and its button reloads into it once the new worker takes over', async () => {
  const copy = mkdtempSync(join(tmpdir(), 'quillmar-edition-'));
  cpSync(site, copy, { recursive: true });
  const browser = await launch(copy, { query: '?lock=0' });
  try {
    await browser.open();
    await browser.waitFor(prompt, 30000, 'the sound prompt');
    await browser.waitFor("navigator.serviceWorker.controller !== null || (location.reload(), false)", 30000, 'a page the worker serves');
    await browser.waitFor(prompt, 30000, 'the sound prompt again');
    assert.equal(await browser.evaluate("document.getElementById('update').hidden"), true, 'no notice for the edition shown');
    // The next build: another version of the worker.
    const worker = join(copy, 'quillmar-sw.js');
    writeFileSync(worker, readFileSync(worker, 'utf8').replace(/const kVersion = '([0-9a-f]+)'/, "const kVersion = 'next-$1'"));
    await browser.evaluate('navigator.serviceWorker.getRegistration().then((r) => r.update())');
    await browser.waitFor("!document.getElementById('update').hidden", 20000, 'the notice');
    assert.equal((await browser.evaluate("document.getElementById('update').textContent")).trim(), 'A new edition is ready: reload');
    await browser.evaluate('window.oldEdition = true');
    await browser.evaluate("document.getElementById('update-reload').click()");
    await browser.waitFor('!window.oldEdition && document.readyState === "complete"', 20000, 'the page reloaded');
    const caches = await browser.waitFor(`caches.keys().then((k) => k.length === 1 && k[0].includes(' next-') && k)`, 20000, 'the new edition\'s files only');
    assert.equal(caches.length, 1);
    assert.equal(await browser.evaluate("document.getElementById('update').hidden"), true, 'no notice after the reload');
  } finally {
    await browser.close();
    rmSync(copy, { recursive: true, force: true });
  }
});
