// The web edition for everyone: controls a finger can hit, the keyboard's
// focus through the page's controls, a live region that reads the screen
// and not its decoration, and axe-core's rules on each screen, on a desktop
// and a phone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { launch, screenText, sleep } from './browser.mjs';

const site = process.env.QM_WEB_SITE || new URL('../../build-web/site', import.meta.url).pathname;
const require = createRequire(new URL('../../backends/web/package.json', import.meta.url));
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const prompt = `${screenText}.includes('Select Sound Card')`;
const phone = { width: 390, height: 844, deviceScaleFactor: 3, mobile: true };
const phoneSideways = { width: 844, height: 390, deviceScaleFactor: 3, mobile: true };

async function emulate(browser, metrics) {
  await browser.client.Emulation.setDeviceMetricsOverride(metrics);
  await browser.client.Emulation.setTouchEmulationEnabled({ enabled: metrics.mobile, maxTouchPoints: metrics.mobile ? 5 : 1 });
}

// Through the screens as a person on this device would go: the prompt
// (answered with no sound), the main menu, its reading view, the
// Introduction, its reading view; `look(name)` on each.
async function journey(browser, touch, look) {
  await browser.open();
  await browser.waitFor(prompt, 30000, 'the sound prompt');
  await sleep(300);
  await look('the prompt');
  if (touch) await browser.tapElement('#answers button');
  else await browser.key('0');
  await browser.waitFor('/Main Menu/.test(document.title)', 20000, 'the main menu');
  await sleep(1500);  // the fade
  await look('the main menu');
  await browser.key('F2');
  await browser.waitFor("document.querySelector('#reading-text button')", 5000, 'the menu in the reading view');
  await look('the main menu\'s reading view');
  await browser.key('F2');
  const at = await browser.canvasPoint(300, 152);
  if (touch) await browser.tap(at.x, at.y);
  else { await browser.pointAtPage(at.x, at.y); await browser.click('left'); }
  await browser.waitFor('/Introduction - page 1 of/.test(document.title)', 10000, 'the Introduction');
  await browser.waitSettled(400);
  await look('an article');
  await browser.key('F2');
  await browser.waitFor("!document.getElementById('reading').hidden", 5000, 'the reading view');
  await look('an article\'s reading view');
}

// The page's controls (the canvas aside) whose box is under 44 x 44 CSS pixels.
const smallControls = `[...document.querySelectorAll('button, a[href], input, select, [tabindex]')]
  .filter((e) => e !== quillmar.canvas && e.tabIndex >= 0 && e.getClientRects().length > 0)
  .map((e) => { const r = e.getBoundingClientRect(); return { control: e.id || e.textContent.trim().slice(0, 24), width: r.width, height: r.height }; })
  .filter((b) => b.width < 44 || b.height < 44)`;

test('touch targets: every control of every screen at least 44 x 44 CSS pixels on a phone, upright and sideways', async () => {
  for (const metrics of [phone, phoneSideways]) {
    const browser = await launch(site, { phone: true });
    try {
      await emulate(browser, metrics);
      const small = [];
      await journey(browser, true, async (screen) => {
        for (const box of await browser.evaluate(smallControls)) small.push({ screen, ...box });
      });
      assert.deepEqual(small, [], `${metrics.width} x ${metrics.height}`);
    } finally {
      await browser.close();
    }
  }
});

test('axe-core: no serious or critical violation on the prompt, the main menu, an article and the reading view', async () => {
  for (const metrics of [{ width: 1024, height: 768, deviceScaleFactor: 1, mobile: false }, phone]) {
    const browser = await launch(site, { query: '?lock=0', phone: metrics.mobile });
    try {
      await emulate(browser, metrics);
      const found = [];
      await journey(browser, metrics.mobile, async (screen) => {
        await browser.evaluate(`window.axe ? true : (eval(${JSON.stringify(axeSource)}), true)`);
        const violations = await browser.evaluate(`axe.run(document, { resultTypes: ['violations'] }).then((r) =>
          r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
            .map((v) => ({ rule: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')) })))`);
        for (const v of violations) found.push({ screen, ...v });
      });
      assert.deepEqual(found, [], `${metrics.width} x ${metrics.height}`);
    } finally {
      await browser.close();
    }
  }
});

test('the live region reads the main menu without its rule and says its title once', async () => {
  const browser = await launch(site, { query: '?lock=0' });
  try {
    await browser.open();
    await browser.waitFor(prompt, 30000, 'the sound prompt');
    await browser.key('0');
    await browser.waitFor(`/Main Menu/.test(document.title) && ${screenText}.includes('Final Notes')`, 20000, 'the main menu');
    const spoken = await browser.evaluate(screenText);
    assert.doesNotMatch(spoken, /[\u2500-\u259f]/, spoken);
    assert.equal(spoken.split('Quillmar Issue #1 - Main Menu').length - 1, 1, spoken);
    assert.match(spoken, /Introduction[\s\S]*Final Notes[\s\S]*Quit/);
  } finally {
    await browser.close();
  }
});

// The element with the focus, and whether it shows a ring.
const focused = `(() => { const e = document.activeElement; const s = getComputedStyle(e);
  return { id: e.id || e.textContent.trim(), ring: s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2,
           inReading: !!e.closest('#reading') }; })()`;

test('the keyboard: Tab and Shift+Tab move through the page\'s controls with a ring, F2 and Esc move the focus, keys still reach the program', async () => {
  const browser = await launch(site, { query: '?lock=0', phone: true });
  const tab = async (shift = false) => {
    await browser.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9, modifiers: shift ? 8 : 0 });
    await browser.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9, modifiers: shift ? 8 : 0 });
    return browser.evaluate(focused);
  };
  try {
    await browser.open();
    await browser.waitFor(prompt, 30000, 'the sound prompt');
    await browser.waitFor("document.querySelectorAll('#answers button').length === 7", 5000, 'the answers');
    assert.deepEqual(await tab(), { id: 'screen', ring: true, inReading: false }, 'the canvas first');
    assert.deepEqual(await tab(), { id: '0', ring: true, inReading: false }, 'then the first answer');
    assert.deepEqual(await tab(), { id: '1', ring: true, inReading: false });
    assert.deepEqual(await tab(true), { id: '0', ring: true, inReading: false }, 'Shift+Tab goes back');
    // A key of the program's, typed while an answer has the focus.
    await browser.key('0');
    await browser.waitFor('/Main Menu/.test(document.title)', 20000, 'the main menu');
    await sleep(1500);
    // F2 opens the reading view with the focus in it; Tab goes on through it.
    await browser.key('F2');
    assert.equal((await browser.evaluate(focused)).inReading, true, 'F2: the focus in the reading view');
    const next = await tab();
    assert.ok(next.inReading && next.ring, `Tab within the reading view: ${JSON.stringify(next)}`);
    // Esc there gives the focus back to the canvas, and is not the program's Esc (which would quit).
    await browser.key('Escape');
    assert.deepEqual(await browser.evaluate(focused), { id: 'screen', ring: true, inReading: false }, 'Esc: the canvas');
    await sleep(500);
    assert.equal(await browser.evaluate('quillmar.exitCode'), null, 'the reader goes on');
    // Back to the reading view's Next page button: the program's keys still turn pages.
    const at = await browser.canvasPoint(300, 152);
    await browser.tap(at.x, at.y);
    await browser.waitFor('/Introduction - page 1 of/.test(document.title)', 10000, 'the Introduction');
    await browser.evaluate("document.getElementById('reading-next').focus()");
    await browser.key('ArrowRight');
    await browser.waitFor('/Introduction - page 2 of/.test(document.title)', 10000, 'Right with a button focused: page 2');
    assert.equal((await browser.evaluate(focused)).id, 'reading-next');
  } finally {
    await browser.close();
  }
});
