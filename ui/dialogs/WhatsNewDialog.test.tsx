import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../foundation/fakeBridge';
import { useThemeStore } from '../foundation/themeStore';
import type { ReleaseNote } from '../service/releases';
import { TEST_RELEASE, TestProviders } from './testFiles';
import { WhatsNewDialog } from './WhatsNewDialog';

const RELEASE = TEST_RELEASE;

let bridge: FakeBridge | undefined;
afterEach(() => {
  cleanup();
  bridge?.uninstall();
  bridge = undefined;
  act(() => useThemeStore.setState({ dark: false }));
  vi.restoreAllMocks();
});

function show(release: ReleaseNote | null = RELEASE) {
  const ui = (open: boolean) => (
    <TestProviders>
      <WhatsNewDialog open={open} release={release} onClose={() => {}} />
    </TestProviders>
  );
  const view = render(ui(true));
  return (open: boolean) => view.rerender(ui(open));
}

const frame = () => document.querySelector('iframe')!;
const summary = () => document.querySelector('[data-whats-new-summary]')!;

describe('WhatsNewDialog', () => {
  it('shows the summary under the page until the page has loaded', () => {
    show();
    expect(summary().textContent).toContain('Version 0.6.1 · March 1, 2025');
    expect(screen.getByText('Faster renames')).toBeTruthy();
    expect(Array.from(summary().querySelectorAll('li'), (li) => li.textContent)).toEqual(RELEASE.summary);
    expect(frame().getAttribute('src')).toBe('https://lunvar.app/whats-new/0.6.1/embed?theme=light');
    expect(frame().title).toBe('Lunvar 0.6.1 release notes');
    expect(frame().getAttribute('referrerpolicy')).toBe('no-referrer');
    // Scripts, its own origin and pop-ups for its links; never the top window.
    expect(frame().getAttribute('sandbox')?.split(' ').sort()).toEqual(
      ['allow-popups', 'allow-popups-to-escape-sandbox', 'allow-same-origin', 'allow-scripts'],
    );
    expect(summary().getAttribute('aria-hidden')).toBeNull();
    fireEvent.load(frame());
    expect(summary().getAttribute('aria-hidden')).toBe('true');
  });

  it('a theme change replaces the page and hides it until the new one loads', () => {
    show();
    const first = frame();
    fireEvent.load(first);
    act(() => useThemeStore.setState({ dark: true }));
    expect(frame()).not.toBe(first);
    expect(frame().getAttribute('src')).toBe('https://lunvar.app/whats-new/0.6.1/embed?theme=dark');
    expect(summary().getAttribute('aria-hidden')).toBeNull();
    fireEvent.load(frame());
    expect(summary().getAttribute('aria-hidden')).toBe('true');
  });

  it('a reopened dialog hides its new page until that one has loaded', () => {
    const setOpen = show();
    fireEvent.load(frame());
    setOpen(false);
    setOpen(true);
    expect(summary().getAttribute('aria-hidden')).toBeNull();
  });

  it('shows nothing without a release', () => {
    show(null);
    expect(document.querySelector('[data-dialog]')).toBeNull();
  });

  it('opens the release page with the system, or in a new window when that fails', async () => {
    bridge = installFakeBridge({ 'plugin:shell|open': null });
    show();
    fireEvent.click(screen.getByRole('button', { name: 'Open in browser' }));
    await waitFor(() => expect(bridge!.calls).toContainEqual({ cmd: 'plugin:shell|open', args: { path: RELEASE.url } }));

    bridge.reply('plugin:shell|open', () => {
      throw 'no handler';
    });
    const opened = vi.spyOn(window, 'open').mockReturnValue(null);
    const warned = vi.spyOn(console, 'warn').mockImplementation(() => {});
    fireEvent.click(screen.getByRole('button', { name: 'Open in browser' }));
    await waitFor(() => expect(opened).toHaveBeenCalledWith(RELEASE.url, '_blank', 'noopener,noreferrer'));
    expect(warned).toHaveBeenCalledWith('[whats-new] shell open failed, falling back:', 'no handler');
  });
});
