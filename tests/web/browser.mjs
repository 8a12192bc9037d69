// Headless Chromium (the system's /usr/bin/chromium, no browser download)
// driven through the DevTools protocol with chrome-remote-interface, for the
// web edition's tests: the site served on 127.0.0.1, keys and the mouse as
// a person gives them, the canvas's pixels, the page's state.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { serve } from '../../backends/web/serve.mjs';

const require = createRequire(new URL('../../backends/web/package.json', import.meta.url));
const CDP = require('chrome-remote-interface');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Where on the page (CSS pixels) a pixel of the canvas is, along one axis:
// a whole coordinate inside it where there is one (the browser gives mouse
// events whole coordinates), else its middle.
function onPage(start, size, pixel, pixels) {
  const lo = start + pixel * size / pixels, hi = start + (pixel + 1) * size / pixels;
  const whole = Math.round((lo + hi) / 2);
  return whole >= lo && whole < hi ? whole : (lo + hi) / 2;
}
// The page's copy of the text on screen, as an expression to evaluate in it.
export const screenText = "document.getElementById('screen-text').textContent";

// `phone`: a phone's screen held upright (390 x 844 CSS pixels, 3 device
// pixels each) with touch and no mouse, as the DevTools protocol emulates it.
export async function launch(site, { width = 1024, height = 768, query = '', phone = false } = {}) {
  const server = await serve(site, 0);
  const profile = mkdtempSync(join(tmpdir(), 'quillmar-chromium-'));
  const chromium = spawn(process.env.CHROMIUM || '/usr/bin/chromium', [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--disable-extensions', '--mute-audio', `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
    '--remote-debugging-port=0', 'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('chromium did not start: ' + text)), 30000);
    chromium.stderr.on('data', (chunk) => {
      text += chunk;
      const m = /DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//.exec(text);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    chromium.on('exit', () => reject(new Error('chromium ended: ' + text)));
  });
  const client = await CDP({ port });
  const { Page, Runtime } = client;
  const logs = [];
  Runtime.consoleAPICalled((e) => logs.push(e.args.map((a) => a.value).join(' ')));
  Runtime.exceptionThrown((e) => logs.push('exception: ' + JSON.stringify(e.exceptionDetails.exception?.description || e.exceptionDetails.text)));
  await Promise.all([Page.enable(), Runtime.enable()]);
  if (phone) {
    await client.Emulation.setDeviceMetricsOverride({ width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
    await client.Emulation.setTouchEmulationEnabled({ enabled: true, maxTouchPoints: 5 });
  }
  const url = `http://127.0.0.1:${server.address().port}/index.html${query}`;
  const browser = {
    client, logs, url, last: { x: 0, y: 0 },
    // A script that runs in the page before its own (for a test's changes).
    async beforePage(source) {
      await Page.addScriptToEvaluateOnNewDocument({ source });
    },
    async open() {
      const started = Date.now();
      await Page.navigate({ url });
      return started;
    },
    async evaluate(expression) {
      const r = await Runtime.evaluate({ expression, returnByValue: true, awaitPromise: true });
      if (r.exceptionDetails) throw new Error('page: ' + (r.exceptionDetails.exception?.description || r.exceptionDetails.text));
      return r.result.value;
    },
    async waitFor(expression, timeoutMs = 20000, what = expression) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const v = await browser.evaluate(expression).catch(() => undefined);
        if (v) return v;
        if (Date.now() > end) throw new Error('timed out waiting for ' + what + '\n' + logs.join('\n'));
        await sleep(20);
      }
    },
    // Waits until the canvas has not been presented for `quietMs`.
    async waitSettled(quietMs = 400, timeoutMs = 20000) {
      const end = Date.now() + timeoutMs;
      let last = await browser.evaluate('quillmar.presents');
      let since = Date.now();
      while (Date.now() - since < quietMs) {
        if (Date.now() > end) throw new Error('the screen does not settle');
        await sleep(25);
        const now = await browser.evaluate('quillmar.presents');
        if (now !== last) { last = now; since = Date.now(); }
      }
    },
    async key(key, text = key.length === 1 ? key : undefined) {
      const { Input } = client;
      await Input.dispatchKeyEvent({ type: 'keyDown', key, text });
      await Input.dispatchKeyEvent({ type: 'keyUp', key });
    },
    // Canvas pixels to page coordinates.
    async canvasBox() {
      return browser.evaluate('(() => { const r = quillmar.canvas.getBoundingClientRect(); return {x: r.left, y: r.top, w: r.width, h: r.height}; })()');
    },
    async pointAt(px, py) {
      const { x, y } = await browser.canvasPoint(px, py);
      await client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y });
      browser.last = { x, y };
      return { x, y };
    },
    async wheel(deltaY) {
      const at = browser.last;
      await client.Input.dispatchMouseEvent({ type: 'mouseWheel', x: at.x, y: at.y, deltaX: 0, deltaY });
    },
    async pointAtPage(x, y) {
      await client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y });
      browser.last = { x, y };
    },
    async click(button = 'left') {
      const at = browser.last;
      await client.Input.dispatchMouseEvent({ type: 'mousePressed', x: at.x, y: at.y, button, clickCount: 1 });
      await client.Input.dispatchMouseEvent({ type: 'mouseReleased', x: at.x, y: at.y, button, clickCount: 1 });
    },
    // Fingers, at page coordinates: a tap, a swipe from one point to
    // another, a tap with two fingers side by side.
    async tap(x, y) {
      const { Input } = client;
      await Input.dispatchTouchEvent({ type: 'touchStart', touchPoints: [{ x, y }] });
      await Input.dispatchTouchEvent({ type: 'touchEnd', touchPoints: [] });
    },
    async swipe(x0, y0, x1, y1, steps = 8) {
      const { Input } = client;
      await Input.dispatchTouchEvent({ type: 'touchStart', touchPoints: [{ x: x0, y: y0 }] });
      for (let i = 1; i <= steps; i++) {
        const x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
        await Input.dispatchTouchEvent({ type: 'touchMove', touchPoints: [{ x, y }] });
        await sleep(10);
      }
      await Input.dispatchTouchEvent({ type: 'touchEnd', touchPoints: [] });
    },
    async twoFingerTap(x, y) {
      const { Input } = client;
      await Input.dispatchTouchEvent({ type: 'touchStart', touchPoints: [{ x: x - 30, y, id: 1 }, { x: x + 30, y, id: 2 }] });
      await Input.dispatchTouchEvent({ type: 'touchEnd', touchPoints: [] });
    },
    // Taps the middle of the element the selector names (scrolled into view).
    async tapElement(selector) {
      const box = await browser.evaluate(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
        e.scrollIntoView({ block: 'nearest' }); const r = e.getBoundingClientRect();
        return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()`);
      await browser.tap(box.x, box.y);
    },
    // Canvas pixels to page coordinates.
    async canvasPoint(px, py) {
      const b = await browser.canvasBox();
      return { x: onPage(b.x, b.w, px, 640), y: onPage(b.y, b.h, py, 480) };
    },
    // No more network: the server stops and the page is offline.
    async goOffline() {
      await new Promise((r) => { server.close(r); server.closeAllConnections(); });
      await client.Network.enable();
      await client.Network.emulateNetworkConditions({ offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    },
    // The canvas as width x height RGB bytes (a region of rows optionally).
    async canvasRgb(top = 0, rows = 480) {
      const base64 = await browser.evaluate(`(() => {
        const d = quillmar.context.getImageData(0, ${top}, 640, ${rows}).data;
        let s = '';
        for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
        return btoa(s);
      })()`);
      return Buffer.from(base64, 'base64');
    },
    async screenshot(path) {
      const { data } = await client.Page.captureScreenshot({ format: 'png' });
      const { writeFileSync } = await import('node:fs');
      writeFileSync(path, Buffer.from(data, 'base64'));
    },
    async close() {
      try { await client.close(); } catch (e) { /* gone already */ }
      chromium.kill('SIGTERM');
      await new Promise((r) => { if (chromium.exitCode !== null) r(); else chromium.on('exit', r); setTimeout(r, 3000); });
      server.close();
      try { rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }); } catch (e) { /* left in the temporary folder */ }
    },
    pid: chromium.pid,
  };
  return browser;
}
