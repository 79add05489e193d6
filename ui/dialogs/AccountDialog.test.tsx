import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useCreditsStore } from '../foundation/creditsStore';
import { installFakeBridge, type FakeBridge } from '../foundation/fakeBridge';
import { useAccountStore } from './account';
import { AccountDialog } from './AccountDialog';
import { TestProviders } from './testFiles';
import { useUpdaterStore, type UpdaterState } from './updaterStore';

const updater = vi.hoisted(() => ({
  checkForUpdates: vi.fn(async () => {}),
  installUpdate: vi.fn(async () => {}),
  resetCheckResult: vi.fn(),
}));
vi.mock('./startUpdater', () => updater);

let bridge: FakeBridge | undefined;

beforeEach(() => {
  useUpdaterStore.setState({ updateReady: null, isInstalling: false, checkState: 'idle' });
  useCreditsStore.setState({ balance: null });
  useAccountStore.setState({ company: null, region: null });
});

afterEach(() => {
  cleanup();
  bridge?.uninstall();
  bridge = undefined;
  vi.clearAllMocks();
});

function show(open = true) {
  const onClose = vi.fn();
  const ui = (o: boolean) => (
    <TestProviders>
      <AccountDialog open={o} onClose={onClose} />
    </TestProviders>
  );
  const view = render(ui(open));
  return { onClose, rerender: (o: boolean) => view.rerender(ui(o)) };
}

const version = () => document.querySelector('[data-account-version]')!.textContent;
const button = (name: string) => screen.queryByRole('button', { name }) as HTMLButtonElement | null;

describe('AccountDialog', () => {
  it.each<[string, string | null, string | null, number | null, Record<string, string | null>]>([
    ['nothing known', null, null, null, { Company: '—', region: null, credits: '—' }],
    ['Canada', 'Halden & Co', 'ca', 12345, { Company: 'Halden & Co', region: 'Canada', credits: (12345).toLocaleString() }],
    ['an unlisted region', null, 'eu', 0, { Company: '—', region: 'EU', credits: '0' }],
  ])('%s', (_, company, region, balance, expected) => {
    useAccountStore.setState({ company, region });
    useCreditsStore.setState({ balance });
    show();
    expect(screen.getByText('Company').nextElementSibling!.textContent).toBe(expected.Company);
    expect(screen.getByText('Credits remaining').nextElementSibling!.textContent).toBe(expected.credits);
    const badge = document.querySelector('[data-region]');
    expect(badge?.textContent ?? null).toBe(expected.region);
    expect(!!screen.queryByText('Data region')).toBe(expected.region !== null);
  });

  it('in a browser: version "dev" and no update row', async () => {
    show();
    await waitFor(() => expect(version()).toBe('Version dev'));
    expect(button('Check for updates')).toBeNull();
  });

  it.each([
    ['the host answers', '0.6.1', 'Version 0.6.1'],
    ['the query fails', () => {
      throw 'no app service';
    }, 'Version unknown'],
  ])('in the host, when %s', async (_, reply, shown) => {
    bridge = installFakeBridge({ 'plugin:app|version': reply });
    show();
    await waitFor(() => expect(version()).toBe(shown));
    expect(button('Check for updates')).toBeTruthy();
  });

  it('each opening clears the last check result', () => {
    const { rerender } = show();
    expect(updater.resetCheckResult).toHaveBeenCalledTimes(1);
    rerender(false);
    rerender(true);
    expect(updater.resetCheckResult).toHaveBeenCalledTimes(2);
  });

  it.each<[string, Partial<UpdaterState>, string, boolean, string | null]>([
    ['idle', {}, 'Check for updates', false, null],
    ['checking', { checkState: 'checking' }, 'Checking…', true, null],
    ['downloading', { checkState: 'downloading' }, 'Downloading…', true, null],
    ['up to date', { checkState: 'uptodate' }, 'Check for updates', false, "You're on the latest version."],
    ['failed', { checkState: 'error' }, 'Check for updates', false, "Couldn't reach the update server."],
    ['staged', { updateReady: '0.7.0' }, 'Install & relaunch', false, 'Version 0.7.0 is ready to install.'],
    ['installing', { updateReady: '0.7.0', isInstalling: true }, 'Installing…', true, 'Version 0.7.0 is ready to install.'],
  ])('update row while %s', (_, state, label, disabled, text) => {
    bridge = installFakeBridge({ 'plugin:app|version': '0.6.1' });
    show();
    act(() => useUpdaterStore.setState(state));
    expect(button(label)!.disabled).toBe(disabled);
    if (text) expect(screen.getByText(text)).toBeTruthy();
  });

  it('the buttons run the checker', () => {
    bridge = installFakeBridge({ 'plugin:app|version': '0.6.1' });
    show();
    fireEvent.click(button('Check for updates')!);
    expect(updater.checkForUpdates).toHaveBeenCalled();
    act(() => useUpdaterStore.setState({ updateReady: '0.7.0' }));
    fireEvent.click(button('Install & relaunch')!);
    expect(updater.installUpdate).toHaveBeenCalled();
  });

  it('Close calls onClose', () => {
    const { onClose } = show();
    const closes = screen.getAllByRole('button', { name: 'Close' });
    for (const b of closes) fireEvent.click(b);
    expect(onClose).toHaveBeenCalledTimes(closes.length);
  });
});
