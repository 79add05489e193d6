import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from './fakeBridge';
import { isInShell, isMacPlatform, isMacShell, isMacUserAgent } from './environment';

const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15';
const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15';
const IPAD = 'Mozilla/5.0 (iPad; CPU OS 17_0 like OS X)';
const IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)';
const LOWER = 'mozilla/5.0 (macintosh; intel mac os x)';

function withUserAgent(ua: string) {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ua);
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  delete window.__WEFT__;
});

describe('environment tests', () => {
  it.each([
    // ua, in shell, isInShell, isMacShell, isMacUserAgent, isMacPlatform
    [MAC, false, false, false, true, true],
    [MAC, true, true, true, true, true],
    [LINUX, true, true, false, false, false],
    [LINUX, false, false, false, false, false],
    [IPAD, false, false, false, false, true],
    [IPHONE, true, true, false, false, true],
    [LOWER, true, true, false, false, false],
  ])('%s (shell %s)', (ua, shell, inShell, macShell, macUa, macPlatform) => {
    withUserAgent(ua);
    if (shell) installFakeBridge();
    expect([isInShell(), isMacShell(), isMacUserAgent(), isMacPlatform()]).toEqual([
      inShell,
      macShell,
      macUa,
      macPlatform,
    ]);
  });

  it('answers afresh on every call', () => {
    expect(isInShell()).toBe(false);
    const bridge = installFakeBridge();
    expect(isInShell()).toBe(true);
    bridge.uninstall();
    expect(isInShell()).toBe(false);
  });

  it('answers false for the user-agent tests where there is no navigator', () => {
    vi.stubGlobal('navigator', undefined);
    expect([isMacUserAgent(), isMacPlatform(), isMacShell()]).toEqual([false, false, false]);
  });
});
