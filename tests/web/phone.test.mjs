// The web edition on a phone (390 x 844 CSS pixels with touch, as the
// DevTools protocol emulates one), in other window sizes, and offline: the
// canvas fits, the sound prompt is answered with its buttons, fingers click,
// turn and go back through the same pointer actions as the mouse, the
// reading view shows the page's text, and after one visit the site opens
// from its service worker with no network.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, screenText, sleep } from './browser.mjs';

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
      document.getElementById('reading-text').textContent, document.getElementById('reading').hidden]`);
    assert.equal(reading[2], false);
    assert.match(reading[0], /page 2 of \d+/);
    const lines = (await browser.evaluate(screenText)).split('\n').slice(1).join('\n');
    assert.equal(reading[1], lines);
    assert.ok(reading[1].split('\n').filter((l) => l.trim()).length >= 10, `the page's lines: ${reading[1]}`);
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

test('the canvas fits any window: whole factors where they fit, else the largest size, smoothed only below 1x', async () => {
  const browser = await launch(site, { query: '?lock=0' });
  try {
    await browser.open();
    await browser.waitFor(prompt, 30000, 'the sound prompt');
    const cases = [
      // width, height, mobile: the canvas's width, smoothed, the hint
      { width: 1024, height: 768, mobile: false, canvas: 640, smooth: false, hint: false },
      { width: 1920, height: 1200, mobile: false, canvas: 1280, smooth: false, hint: false },
      { width: 1100, height: 700, mobile: false, canvas: 640, smooth: false, hint: false },
      { width: 844, height: 390, mobile: true, canvas: null, smooth: true, hint: false },
      { width: 390, height: 844, mobile: true, canvas: null, smooth: true, hint: true },
    ];
    for (const c of cases) {
      await browser.client.Emulation.setDeviceMetricsOverride({ width: c.width, height: c.height, deviceScaleFactor: 1, mobile: c.mobile });
      await browser.client.Emulation.setTouchEmulationEnabled({ enabled: c.mobile, maxTouchPoints: c.mobile ? 5 : 1 });
      if (c.mobile) await browser.tapElement('h1');  // a finger on the page: the page is for touch from then on
      await sleep(300);
      const box = await browser.evaluate(layout);
      const what = `${c.width} x ${c.height}: ${JSON.stringify(box)}`;
      assert.ok(box.left >= 0 && box.top >= 0 && box.right <= box.innerWidth + 0.5 && box.bottom <= box.innerHeight + 0.5, what);
      assert.ok(Math.abs(box.width * 3 - box.height * 4) < 1, `the aspect kept: ${what}`);
      if (c.canvas) assert.equal(box.width, c.canvas, what);
      else assert.ok(box.width < 640 && box.width > 300, what);
      assert.equal(box.smooth, c.smooth, what);
      assert.equal(box.hint, c.hint, what);
      if (keep && c.width === 844) await browser.screenshot(`${keep}/phone-landscape.png`);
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
    assert.deepEqual(manifest.icons.map((i) => i.sizes), ['192x192']);
    assert.ok(kept[0][1].includes('/icons/quillmar-192.png'), 'the icon kept');
    await browser.goOffline();
    await browser.client.Page.reload({ ignoreCache: false });
    await browser.waitFor(prompt, 30000, 'the sound prompt, offline');
    await browser.key('0');
    await browser.waitFor('/Main Menu/.test(document.title)', 20000, 'the main menu, offline');
  } finally {
    await browser.close();
  }
});
