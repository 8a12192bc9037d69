// Opens a published web edition in headless Chromium, answers the sound
// prompt with 0 and waits for the main menu: prints the page's title and
// exits 0 when the screen's text holds the text given.
//
//   node tests/publish/web_menu.mjs SITE TEXT
import { launch, screenText } from '../web/browser.mjs';

const [site, text] = process.argv.slice(2);
const browser = await launch(site, { query: '?lock=0' });
try {
  await browser.open();
  await browser.waitFor(`${screenText}.includes('Select Sound Card')`, 30000, 'the sound prompt');
  await browser.key('0');
  await browser.waitFor(`${screenText}.includes(${JSON.stringify(text)})`, 30000, 'the main menu');
  console.log(await browser.evaluate('document.title'));
  console.log(await browser.evaluate("document.querySelector('h1').textContent"));
  await browser.close();
  process.exit(0);
} catch (e) {
  console.log(String(e));
  await browser.close();
  process.exit(1);
}
