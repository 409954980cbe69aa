// Draws the page's home-screen icons (host/web/assets/icon-192.png and icon-512.png) from
// host/web/icons/icon.svg in Debian's Chromium. Run it after changing the drawing:
//   (cd tests/browser && npm ci) && node scripts/make-icons.mjs
// The PNG files are kept in the repository, so that a build needs no browser.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const require = createRequire(path.join(root, 'tests/browser/package.json'));
const { chromium } = require('playwright-core');

const svg = fs.readFileSync(path.join(root, 'host/web/icons/icon.svg'), 'utf8');
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
  for (const size of [192, 512]) {
    const page = await browser.newPage({ viewport: { width: size, height: size }, deviceScaleFactor: 1 });
    const drawn = svg.replace('width="512" height="512">', `width="${size}" height="${size}">`);
    await page.setContent(`<html><body style="margin:0;overflow:hidden">${drawn}</body></html>`);
    const out = path.join(root, `host/web/assets/icon-${size}.png`);
    await page.screenshot({ path: out, omitBackground: true });
    console.log(`${out}: ${fs.statSync(out).size} bytes`);
    await page.close();
  }
} finally {
  await browser.close();
}
