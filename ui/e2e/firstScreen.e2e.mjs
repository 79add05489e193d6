// The first screen drawn at build time into the start page, in a real engine (Debian's
// Chromium, browser mode, the built interface): with the main module held back it shows,
// pixel for pixel, what the page shows once it has drawn itself in the drawing's place, in
// the light and the dark theme; where the drawing does not fit (a Mac) it shows nothing.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { preview } from 'vite';

const MAIN_MODULE = /\/assets\/index-[^/]+\.js$/;
const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';

let server;
let browser;
let base;

before(async () => {
  server = await preview({
    configFile: new URL('../vite.config.ts', import.meta.url).pathname,
    preview: { port: 0, host: '127.0.0.1', strictPort: false },
    logLevel: 'error',
  });
  base = `http://127.0.0.1:${server.httpServer.address().port}/`;
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
});

after(async () => {
  await browser?.close();
  if (server) await new Promise((resolve) => server.httpServer.close(resolve));
});

/** A page of its own context; `dark` is the stored theme, `run` whether the main module loads. */
async function openPage({ dark, run, userAgent, viewport = { width: 1400, height: 900 } }) {
  const context = await browser.newContext({ viewport, ...(userAgent ? { userAgent } : {}) });
  await context.addInitScript((dark) => localStorage.setItem('lunvar_theme_dark', dark ? '1' : '0'), dark);
  // Nothing from the service or its site: the first screen needs neither.
  await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
  if (!run) await context.route(MAIN_MODULE, (route) => route.abort());
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(String(err)));
  await page.goto(base, { waitUntil: 'load' });
  return { page, context, errors };
}

async function settled(page) {
  await page.waitForFunction(
    () => !document.querySelector('#root > [data-first-screen]') && document.querySelector('[data-empty-state]'),
  );
  await page.evaluate(() => document.fonts.ready);
  // Two frames, for anything the first render left to its effects.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// The program's window at its first size, and at the least size it may be restored to.
for (const [name, dark, viewport] of [
  ['light', false, { width: 1400, height: 900 }],
  ['dark', true, { width: 1400, height: 900 }],
  ['light-least', false, { width: 900, height: 600 }],
]) {
  test(`the drawing shows what the page then shows (${name})`, async () => {
    const drawing = await openPage({ dark, run: false, viewport });
    const live = await openPage({ dark, run: true, viewport });
    try {
      await drawing.page.locator('#root > [data-first-screen] [data-empty-state]').waitFor();
      await drawing.page.evaluate(() => document.fonts.ready);
      const drawn = await drawing.page.screenshot();
      await settled(live.page);
      const shown = await live.page.screenshot();
      if (!drawn.equals(shown)) {
        const dir = new URL('../test-results/first-screen/', import.meta.url).pathname;
        mkdirSync(dir, { recursive: true });
        writeFileSync(`${dir}${name}-drawing.png`, drawn);
        writeFileSync(`${dir}${name}-page.png`, shown);
        assert.fail(`the drawing differs from the page; both saved in ${dir}`);
      }
      // The page took the drawing's place: one workspace, one title bar, one toolkit provider.
      assert.equal(await live.page.locator('[data-title-bar]').count(), 1);
      assert.equal(await live.page.locator('#root > .fui-FluentProvider').count(), 1);
      // The toolkit took the drawing's style elements as its own rather than adding a second set.
      const buckets = await live.page.evaluate(() =>
        [...document.querySelectorAll('style[data-make-styles-bucket]')].map((el) =>
          ['data-make-styles-bucket', 'data-priority', 'media'].map((name) => el.getAttribute(name)).join(' '),
        ),
      );
      assert.deepEqual(buckets, [...new Set(buckets)]);
      const background = (page) =>
        page.evaluate(() => getComputedStyle(document.querySelector('#root > .fui-FluentProvider')).backgroundColor);
      assert.equal(await background(drawing.page), await background(live.page));
      assert.deepEqual(live.errors, []);
    } finally {
      await drawing.context.close();
      await live.context.close();
    }
  });
}

test('on a Mac the drawing is not shown, and the page draws itself as it would without one', async () => {
  const drawing = await openPage({ dark: false, run: false, userAgent: MAC });
  const live = await openPage({ dark: false, run: true, userAgent: MAC });
  try {
    assert.equal(await drawing.page.locator('#root > [data-first-screen]').isVisible(), false);
    await settled(live.page);
    assert.equal(await live.page.getByText("Let's get started!").isVisible(), true);
    assert.deepEqual(live.errors, []);
  } finally {
    await drawing.context.close();
    await live.context.close();
  }
});

// The engine looks each family of the font stack up once per size and weight a layout asks for,
// which is most of the first screen's style and layout time: what draws no text (an icon's
// slot, the window buttons) asks for no size and weight that no text of the screen has.
test('the drawing asks for no font that only elements without text use', async () => {
  const drawing = await openPage({ dark: false, run: false });
  try {
    await drawing.page.locator('#root > [data-first-screen] [data-empty-state]').waitFor();
    const { onlyWithoutText, withText } = await drawing.page.evaluate(() => {
      const withText = new Set();
      const without = new Map();
      for (const el of document.querySelectorAll('[data-first-screen], [data-first-screen] *')) {
        if (!el.checkVisibility()) continue;
        const s = getComputedStyle(el);
        const font = `${s.fontFamily} ${s.fontSize} ${s.fontWeight} ${s.fontStyle}`;
        const text = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
        if (text) withText.add(font);
        else if (!without.has(font)) without.set(font, el.outerHTML.slice(0, 120));
      }
      return { onlyWithoutText: [...without].filter(([font]) => !withText.has(font)), withText: [...withText] };
    });
    assert.ok(withText.length > 0);
    assert.deepEqual(onlyWithoutText, []);
  } finally {
    await drawing.context.close();
  }
});
