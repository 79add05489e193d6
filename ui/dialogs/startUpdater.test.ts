import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../foundation/fakeBridge';
import type { FileEntry } from '../pipeline';

const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;

let bridge: FakeBridge | undefined;
let offered: string | null;
let nextRid: number;

/** A fresh page: the checker's module state, its stores and the dialogs registry. */
async function freshPage() {
  vi.resetModules();
  const updater = await import('./startUpdater');
  const { FileStore } = await import('../pipeline');
  const dialogs = await import('./openDialogs');
  // Loaded ahead, so that a check starts within the tick of its timer, as on a warm page.
  await import('../foundation/bindings/updater');
  await import('../foundation/bindings/process');
  return { ...updater, FileStore, dialogs, state: () => updater.UpdaterStore.getState() };
}

/** The host's updater and process services, offering `offered` while it is set. */
function installHost() {
  offered = '0.7.0';
  nextRid = 1;
  bridge = installFakeBridge({
    'plugin:updater|check': () =>
      offered && { rid: nextRid++, version: offered, currentVersion: '0.6.1', date: null, notes: null },
    'plugin:updater|download': null,
    'plugin:updater|install': null,
    // A successful restart ends the page: its answer never comes.
    'plugin:process|restart': () => new Promise(() => {}),
  });
  return bridge;
}

const callsOf = (cmd: string) => bridge!.calls.filter((c) => c.cmd === cmd);
const checks = () => callsOf('plugin:updater|check').length;

function deferred<T = null>() {
  let resolve!: (value: T) => void;
  let reject!: (err: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** The next download stays open until the returned handle settles it. */
function holdDownload() {
  const d = deferred();
  bridge!.reply('plugin:updater|download', () => d.promise);
  return d;
}

const flush = () => vi.advanceTimersByTimeAsync(0);
const focus = () => window.dispatchEvent(new Event('focus'));

let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
// Each test's page adds its own window listeners; the window outlives the page.
const added: Array<Parameters<typeof window.addEventListener>> = [];

beforeEach(() => {
  vi.useFakeTimers();
  const add = window.addEventListener.bind(window);
  vi.spyOn(window, 'addEventListener').mockImplementation((...args: Parameters<typeof window.addEventListener>) => {
    added.push(args);
    add(...args);
  });
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => {
  added.splice(0).forEach(([type, listener, options]) => window.removeEventListener(type, listener, options));
  bridge?.uninstall();
  bridge = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('in a plain browser', () => {
  it('starts nothing, checks nothing and offers no install', async () => {
    const page = await freshPage();
    page.startUpdater();
    expect(vi.getTimerCount()).toBe(0);
    await page.checkForUpdates();
    await page.installUpdate();
    expect(page.state()).toEqual({ updateReady: null, isInstalling: false, checkState: 'idle' });
  });
});

describe('background checks', () => {
  it('run 15 s after the start and then every hour counted from the start, downloading what is offered', async () => {
    installHost();
    offered = null;
    const page = await freshPage();
    page.startUpdater();
    page.startUpdater();
    await vi.advanceTimersByTimeAsync(15 * SECOND - 1);
    expect(checks()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks()).toBe(1);
    expect(callsOf('plugin:updater|check')[0].args).toEqual({});

    offered = '0.7.0';
    await vi.advanceTimersByTimeAsync(HOUR - 15 * SECOND);
    expect(checks()).toBe(2);
    expect(callsOf('plugin:updater|download').map((c) => c.args)).toEqual([{ rid: 1 }]);
    expect(page.state()).toEqual({ updateReady: '0.7.0', isInstalling: false, checkState: 'idle' });

    await vi.advanceTimersByTimeAsync(HOUR);
    expect(checks()).toBe(3);
  });

  it('log a failure and leave the store as it was', async () => {
    installHost();
    bridge!.reply('plugin:updater|download', () => {
      throw 'signature mismatch';
    });
    const page = await freshPage();
    page.startUpdater();
    await vi.advanceTimersByTimeAsync(15 * SECOND);
    expect(warn).toHaveBeenCalledWith('[updater] check failed:', 'signature mismatch');
    expect(page.state()).toEqual({ updateReady: null, isInstalling: false, checkState: 'idle' });
  });

  it('on focus: at once while nothing was checked yet, then only 15 minutes after the last check began, never while staged', async () => {
    installHost();
    offered = null;
    const page = await freshPage();
    page.startUpdater();
    await vi.advanceTimersByTimeAsync(5 * SECOND);
    focus();
    await flush();
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(10 * SECOND);
    expect(checks()).toBe(2); // the scheduled first check still follows

    await vi.advanceTimersByTimeAsync(14 * MINUTE);
    focus();
    await flush();
    expect(checks()).toBe(2);
    await vi.advanceTimersByTimeAsync(1 * MINUTE);
    offered = '0.7.0';
    focus();
    await flush();
    expect(checks()).toBe(3);
    expect(page.state().updateReady).toBe('0.7.0');

    await vi.advanceTimersByTimeAsync(30 * MINUTE);
    focus();
    await flush();
    expect(checks()).toBe(3);
  });

  it('run one at a time: a focus or hourly trigger while a download runs is skipped', async () => {
    installHost();
    const download = holdDownload();
    const page = await freshPage();
    page.startUpdater();
    await vi.advanceTimersByTimeAsync(15 * SECOND);
    expect(callsOf('plugin:updater|download')).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(HOUR);
    focus();
    await flush();
    expect(checks()).toBe(1);

    download.resolve(null);
    await flush();
    expect(page.state().updateReady).toBe('0.7.0');
    await vi.advanceTimersByTimeAsync(HOUR);
    expect(checks()).toBe(2);
  });

  it('keep downloading hourly while staged: the newest version shows, the wait counts from the first staging', async () => {
    installHost();
    const page = await freshPage();
    page.startUpdater();
    await vi.advanceTimersByTimeAsync(15 * SECOND); // first staged at 15 s
    offered = '0.7.1';
    await vi.advanceTimersByTimeAsync(HOUR - 15 * SECOND);
    expect(page.state().updateReady).toBe('0.7.1');

    await vi.advanceTimersByTimeAsync(11 * HOUR);
    expect(callsOf('plugin:updater|install')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1 * MINUTE);
    expect(callsOf('plugin:updater|install').map((c) => c.args)).toEqual([{ rid: 13 }]);
    expect(callsOf('plugin:process|restart')).toHaveLength(1);
  });
});

describe('checkForUpdates', () => {
  it('moves through checking and downloading to a staged update', async () => {
    installHost();
    const download = holdDownload();
    const page = await freshPage();
    const seen: string[] = [];
    page.UpdaterStore.subscribe((s) => seen.push(`${s.checkState} ${s.updateReady}`));
    const done = page.checkForUpdates();
    await flush();
    download.resolve(null);
    await done;
    expect(seen).toEqual(['checking null', 'downloading null', 'idle 0.7.0']);
  });

  it.each([
    ['nothing newer is offered', () => void (offered = null), 'uptodate', undefined],
    [
      'the check fails',
      () =>
        bridge!.reply('plugin:updater|check', () => {
          throw 'manifest unreachable';
        }),
      'error',
      'manifest unreachable',
    ],
    [
      'the download fails',
      () =>
        bridge!.reply('plugin:updater|download', () => {
          throw 'signature mismatch';
        }),
      'error',
      'signature mismatch',
    ],
  ])('ends in the result when %s', async (_, script, checkState, failure) => {
    installHost();
    script();
    const page = await freshPage();
    await page.checkForUpdates();
    expect(page.state()).toEqual({ updateReady: null, isInstalling: false, checkState });
    if (failure) expect(warn).toHaveBeenCalledWith('[updater] manual check failed:', failure);
  });

  it('does nothing while an update is staged, nor while it runs', async () => {
    installHost();
    const page = await freshPage();
    const download = holdDownload();
    const first = page.checkForUpdates();
    await flush();
    await page.checkForUpdates();
    download.resolve(null);
    await first;
    await page.checkForUpdates();
    expect(checks()).toBe(1);
    expect(page.state().checkState).toBe('idle');
  });

  it.each([
    ['stages an update', () => undefined, { updateReady: '0.7.0', checkState: 'idle' }],
    ['finds nothing', () => void (offered = null), { updateReady: null, checkState: 'uptodate' }],
    ['fails', () => undefined, { updateReady: null, checkState: 'error' }],
  ])('joins a running background check, and follows it when it %s', async (_, script, outcome) => {
    installHost();
    script();
    const page = await freshPage();
    // The background check's answer is held until the manual check has joined it.
    const answer = deferred<'ok' | 'fail'>();
    const offer = offered;
    bridge!.reply('plugin:updater|check', () =>
      answer.promise.then((how) => {
        if (how === 'fail') throw 'manifest unreachable';
        return offer && { rid: 1, version: offer, currentVersion: '0.6.1' };
      }),
    );
    page.startUpdater();
    await vi.advanceTimersByTimeAsync(15 * SECOND);
    const manual = page.checkForUpdates();
    expect(page.state().checkState).toBe('checking');
    answer.resolve(outcome.checkState === 'error' ? 'fail' : 'ok');
    await manual;
    expect(checks()).toBe(1);
    expect(page.state()).toMatchObject(outcome);
  });

  it('shows the download of the joined check as its own', async () => {
    installHost();
    const download = holdDownload();
    const page = await freshPage();
    page.startUpdater();
    await vi.advanceTimersByTimeAsync(15 * SECOND);
    const manual = page.checkForUpdates();
    expect(page.state().checkState).toBe('downloading');
    download.resolve(null);
    await manual;
    expect(page.state()).toMatchObject({ updateReady: '0.7.0', checkState: 'idle' });
    expect(callsOf('plugin:updater|download')).toHaveLength(1);
  });
});

describe('resetCheckResult', () => {
  it.each([
    ['uptodate', 'idle'],
    ['error', 'idle'],
    ['idle', 'idle'],
    ['checking', 'checking'],
    ['downloading', 'downloading'],
  ] as const)('turns %s into %s', async (from, to) => {
    const page = await freshPage();
    page.UpdaterStore.setState({ checkState: from });
    page.resetCheckResult();
    expect(page.state().checkState).toBe(to);
  });
});

describe('installUpdate', () => {
  async function staged() {
    installHost();
    const page = await freshPage();
    await page.checkForUpdates();
    expect(page.state().updateReady).toBe('0.7.0');
    return page;
  }

  it('installs the staged download and restarts; installing holds until the page ends', async () => {
    const page = await staged();
    void page.installUpdate();
    expect(page.state().isInstalling).toBe(true);
    await flush();
    expect(bridge!.calls.slice(-2)).toEqual([
      { cmd: 'plugin:updater|install', args: { rid: 1 } },
      { cmd: 'plugin:process|restart', args: {} },
    ]);
    await page.installUpdate();
    expect(callsOf('plugin:updater|install')).toHaveLength(1);
    expect(page.state().isInstalling).toBe(true);
  });

  it('does nothing with nothing staged', async () => {
    installHost();
    const page = await freshPage();
    await page.installUpdate();
    expect([...callsOf('plugin:updater|install'), ...callsOf('plugin:process|restart')]).toEqual([]);
    expect(page.state().isInstalling).toBe(false);
  });

  it.each([
    // A failed install is tried again whole; after an install that worked, only the restart.
    ['the install', 'plugin:updater|install', 'permission denied', { installs: 2, restarts: 1 }],
    ['the restart', 'plugin:process|restart', 'exec failed', { installs: 1, restarts: 2 }],
  ])('when %s fails, shows the button again and the next attempt retries what failed', async (_, cmd, failure, calls) => {
    const page = await staged();
    const works = cmd === 'plugin:updater|install' ? null : () => new Promise(() => {});
    bridge!.reply(cmd, () => {
      throw failure;
    });
    await page.installUpdate();
    expect(error).toHaveBeenCalledWith('[updater] install failed:', failure);
    expect(page.state()).toMatchObject({ updateReady: '0.7.0', isInstalling: false });
    bridge!.reply(cmd, works);
    void page.installUpdate();
    await flush();
    expect(callsOf('plugin:updater|install')).toHaveLength(calls.installs);
    expect(callsOf('plugin:process|restart')).toHaveLength(calls.restarts);
  });

  it('waits for a download under way and installs what it staged, then checks no more', async () => {
    const page = await staged();
    offered = '0.7.1';
    const download = holdDownload();
    page.startUpdater();
    await vi.advanceTimersByTimeAsync(15 * SECOND);
    void page.installUpdate();
    await flush();
    expect(callsOf('plugin:updater|install')).toHaveLength(0);
    download.resolve(null);
    await flush();
    expect(callsOf('plugin:updater|install').map((c) => c.args)).toEqual([{ rid: 2 }]);
    await vi.advanceTimersByTimeAsync(2 * HOUR);
    expect(checks()).toBe(2);
  });
});

describe('the automatic install', () => {
  /** Staged at the start of the page (monotonic 0), with the ticks running. */
  async function stagedAndStarted() {
    installHost();
    const page = await freshPage();
    await page.checkForUpdates();
    offered = null;
    page.startUpdater();
    return page;
  }
  const installs = () => callsOf('plugin:updater|install').length;

  it('waits 12 hours from the first staging, even with the user away for two', async () => {
    await stagedAndStarted();
    await vi.advanceTimersByTimeAsync(10 * HOUR - MINUTE);
    window.dispatchEvent(new KeyboardEvent('keydown'));
    await vi.advanceTimersByTimeAsync(2 * HOUR);
    expect(installs()).toBe(0);
    await vi.advanceTimersByTimeAsync(MINUTE);
    expect(installs()).toBe(1);
    expect(console.info).toHaveBeenCalledWith('[updater] auto-applying staged update (idle + aged out)');
  });

  it.each([
    ['pointer presses', 'pointerdown'],
    ['key presses', 'keydown'],
    ['wheel turns', 'wheel'],
    ['pointer movement', 'pointermove'],
  ])('waits until 30 minutes after the last of the user’s %s', async (_, type) => {
    await stagedAndStarted();
    await vi.advanceTimersByTimeAsync(12 * HOUR - 10 * MINUTE);
    window.dispatchEvent(new Event(type));
    await vi.advanceTimersByTimeAsync(30 * MINUTE - MINUTE);
    expect(installs()).toBe(0);
    await vi.advanceTimersByTimeAsync(MINUTE);
    expect(installs()).toBe(1);
  });

  type Page = Awaited<ReturnType<typeof freshPage>>;
  const file = (status: string) => ({ id: status, status }) as unknown as FileEntry;
  it.each<[string, (page: Page) => void, boolean]>([
    ['a pending file', (p) => p.FileStore.setState({ files: [file('completed'), file('pending')] }), false],
    ['an uploading file', (p) => p.FileStore.setState({ files: [file('uploading')] }), false],
    ['a running rename', (p) => p.FileStore.setState({ isRenaming: true }), false],
    ['a running export', (p) => p.FileStore.setState({ isExporting: true }), false],
    ['an open editing dialog', (p) => void p.dialogs.registerOpenDialog('settings'), false],
    ['a data-rules draft', (p) => p.FileStore.setState({ draftRules: p.FileStore.getState().dataRules }), false],
    ['a file being processed', (p) => p.FileStore.setState({ files: [file('processing')] }), true],
    ['a failed file', (p) => p.FileStore.setState({ files: [file('failed')] }), true],
    ['a dialog opened and closed again', (p) => p.dialogs.registerOpenDialog('settings')(), true],
  ])('with %s installs: %s', async (_, arrange, installsNow) => {
    const page = await stagedAndStarted();
    arrange(page);
    await vi.advanceTimersByTimeAsync(13 * HOUR);
    expect(installs()).toBe(installsNow ? 1 : 0);
  });

  it('the toolbar still installs at once while work is in flight', async () => {
    const page = await stagedAndStarted();
    page.FileStore.setState({ isExporting: true });
    void page.installUpdate();
    await flush();
    expect(installs()).toBe(1);
  });

  it('tries a failing install again each minute while the conditions hold', async () => {
    await stagedAndStarted();
    bridge!.reply('plugin:updater|install', () => {
      throw 'disk full';
    });
    await vi.advanceTimersByTimeAsync(12 * HOUR + 2 * MINUTE);
    expect(installs()).toBe(3);
    expect(error).toHaveBeenCalledTimes(3);
  });
});

describe('idle tracking', () => {
  it('counts pointer movement once per 3 seconds, presses every time', async () => {
    vi.advanceTimersByTime(10 * SECOND);
    vi.resetModules();
    const { idleMillis, startIdleTracker } = await import('./idleTracker');
    startIdleTracker();
    const move = () => window.dispatchEvent(new Event('pointermove'));

    vi.advanceTimersByTime(5 * SECOND);
    move(); // recorded: the first sample
    vi.advanceTimersByTime(2 * SECOND);
    move(); // 2 s after the sample: not recorded
    expect(idleMillis()).toBe(2 * SECOND);
    vi.advanceTimersByTime(1 * SECOND);
    move(); // 3 s after the sample: recorded
    expect(idleMillis()).toBe(0);

    vi.advanceTimersByTime(1 * SECOND);
    window.dispatchEvent(new Event('keydown'));
    vi.advanceTimersByTime(500);
    window.dispatchEvent(new Event('keydown'));
    expect(idleMillis()).toBe(0);
  });
});
