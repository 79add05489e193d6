import { beforeEach, describe, expect, it, vi } from 'vitest';

// The store reads local storage once, when its module is first evaluated.
async function freshStore() {
  vi.resetModules();
  return (await import('./themeStore')).useThemeStore;
}

beforeEach(() => localStorage.clear());

describe('ThemeStore', () => {
  it.each([
    ['1', true],
    ['0', false],
    ['true', false],
    [null, false],
  ])('starts dark=%s from stored %s', async (stored, dark) => {
    if (stored !== null) localStorage.setItem('lunvar_theme_dark', stored);
    expect((await freshStore()).getState().dark).toBe(dark);
  });

  it('toggle and set remember the choice', async () => {
    const store = await freshStore();
    store.getState().toggle();
    expect(store.getState().dark).toBe(true);
    expect(localStorage.getItem('lunvar_theme_dark')).toBe('1');

    store.getState().toggle();
    expect(localStorage.getItem('lunvar_theme_dark')).toBe('0');

    store.getState().set(true);
    expect(store.getState().dark).toBe(true);
    expect(localStorage.getItem('lunvar_theme_dark')).toBe('1');
    expect((await freshStore()).getState().dark).toBe(true);
  });

  it('still switches, and starts light, when storage refuses reads and writes', async () => {
    const refusing = {
      getItem: vi.fn(() => {
        throw new DOMException('storage is off', 'SecurityError');
      }),
      setItem: vi.fn(() => {
        throw new DOMException('storage is full', 'QuotaExceededError');
      }),
    };
    vi.stubGlobal('localStorage', refusing);
    try {
      const store = await freshStore();
      expect(store.getState().dark).toBe(false);
      store.getState().set(true);
      expect(store.getState().dark).toBe(true);
      store.getState().toggle();
      expect(store.getState().dark).toBe(false);
      // The failures did happen: the store met them and went on.
      expect(refusing.getItem).toHaveBeenCalled();
      expect(refusing.setItem).toHaveBeenCalledTimes(2);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
