import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MIRROR_UNCACHED_RULE, StyleMirror } from './styleMirror';

const WEBKIT_GTK = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15';
const SAFARI = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
const CHROME = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';
const CHROMIUM = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chromium/120.0 Safari/537.36';
const EDGE = 'Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) Edg/120.0';
const FIREFOX = 'Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0';

// Frames run only when the test says so.
let frames: FrameRequestCallback[] = [];
const requestFrame = vi.fn((cb: FrameRequestCallback) => frames.push(cb));
function nextFrame() {
  const due = frames;
  frames = [];
  due.forEach((cb) => cb(0));
}
// The mirror's later refreshes run on the faked clock, so a slow test never meets them early.
const mutationsDelivered = () => vi.advanceTimersByTimeAsync(0);
const mirror = () => document.querySelector('style[data-webkit-paint-mirror]') as HTMLStyleElement | null;

function addStyle(text = ''): HTMLStyleElement {
  const el = document.createElement('style');
  el.textContent = text;
  document.head.appendChild(el);
  return el;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  frames = [];
  requestFrame.mockClear();
  vi.stubGlobal('requestAnimationFrame', requestFrame);
  document.head.innerHTML = '';
});

afterEach(() => {
  StyleMirror.uninstall();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('StyleMirror', () => {
  it.each([CHROME, CHROMIUM, EDGE, FIREFOX])('stays out of other engines: %s', async (ua) => {
    const original = CSSStyleSheet.prototype.insertRule;
    StyleMirror.install(ua);
    addStyle('.a { color: red; }').sheet!.insertRule('.b { color: blue; }');
    await mutationsDelivered();
    nextFrame();
    expect(CSSStyleSheet.prototype.insertRule).toBe(original);
    expect(requestFrame).not.toHaveBeenCalled();
    expect(mirror()).toBeNull();
  });

  it.each([WEBKIT_GTK, SAFARI])('ends the head with every rule of the other style elements: %s', (ua) => {
    const sheet = addStyle('.a { color: red; }').sheet!;
    StyleMirror.install(ua);
    nextFrame();
    expect(document.head.lastElementChild).toBe(mirror());
    expect(mirror()!.textContent).toContain('.a');

    const index = sheet.insertRule('.inserted { color: blue; }', 1);
    expect(index).toBe(1);
    expect(mirror()!.textContent).not.toContain('.inserted');
    nextFrame();
    expect(mirror()!.textContent).toMatch(/\.a \{[^\n]*\}\n\.inserted \{[^\n]*\}\n$/);
    // Led by the rule that keeps the engine from keeping each text parsed; it matches nothing.
    expect(mirror()!.textContent!.startsWith(MIRROR_UNCACHED_RULE)).toBe(true);
    expect(document.querySelectorAll(MIRROR_UNCACHED_RULE.slice(0, MIRROR_UNCACHED_RULE.indexOf(' {')))).toHaveLength(0);
  });

  it('refreshes once for many insertions in one frame, and its own writes schedule nothing', async () => {
    const sheet = addStyle().sheet!;
    StyleMirror.install(WEBKIT_GTK);
    nextFrame();
    await mutationsDelivered();
    requestFrame.mockClear();

    for (let i = 0; i < 10; i++) sheet.insertRule(`.r${i} { margin: ${i}px; }`, i);
    expect(requestFrame).toHaveBeenCalledTimes(1);
    nextFrame();
    await mutationsDelivered();
    expect(mirror()!.textContent!.slice(MIRROR_UNCACHED_RULE.length).split('\n').filter(Boolean)).toHaveLength(10);
    expect(requestFrame).toHaveBeenCalledTimes(1);
  });

  it('moves back to the end of the head when another element is appended after it', async () => {
    StyleMirror.install(WEBKIT_GTK);
    nextFrame();
    const late = addStyle('.late { color: green; }');
    await mutationsDelivered();
    nextFrame();
    expect(document.head.lastElementChild).toBe(mirror());
    expect(late.nextElementSibling).toBe(mirror());
    expect(mirror()!.textContent).toContain('.late');
    expect(document.querySelectorAll('style[data-webkit-paint-mirror]')).toHaveLength(1);
  });

  it('leaves the body\'s own changes alone, but not a style element that comes with them', async () => {
    StyleMirror.install(WEBKIT_GTK);
    nextFrame();
    vi.advanceTimersByTime(300);
    nextFrame();
    await mutationsDelivered();
    requestFrame.mockClear();

    const rows = document.createElement('div');
    document.body.appendChild(rows);
    for (let i = 0; i < 5; i++) rows.appendChild(document.createElement('div')).textContent = `row ${i}`;
    rows.firstChild!.remove();
    await mutationsDelivered();
    expect(requestFrame).not.toHaveBeenCalled();

    const portal = document.createElement('div');
    portal.appendChild(document.createElement('style')).textContent = '.portal { color: red; }';
    document.body.appendChild(portal);
    await mutationsDelivered();
    expect(requestFrame).toHaveBeenCalledTimes(1);
    nextFrame();
    expect(mirror()!.textContent).toContain('.portal');
    portal.remove();
    rows.remove();
  });

  it('refreshes again after 50 and 300 ms', () => {
    StyleMirror.install(WEBKIT_GTK);
    nextFrame();
    expect(requestFrame).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(50);
    nextFrame();
    vi.advanceTimersByTime(250);
    expect(requestFrame).toHaveBeenCalledTimes(3);
  });

  it('leaves out a sheet whose rules cannot be read and goes on', () => {
    const unreadable = addStyle('.hidden { color: red; }');
    addStyle('.shown { color: blue; }');
    Object.defineProperty(unreadable, 'sheet', {
      get: () => ({
        get cssRules(): CSSRuleList {
          throw new DOMException('denied', 'SecurityError');
        },
      }),
    });
    StyleMirror.install(WEBKIT_GTK);
    nextFrame();
    expect(mirror()!.textContent).toContain('.shown');
    expect(mirror()!.textContent).not.toContain('.hidden');
  });
});
