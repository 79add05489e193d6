// The update checker: looks for a newer signed release in the background, downloads it
// ahead of time (the update is then staged), installs it with a restart when asked, and by
// itself once it has waited, the user is away and nothing would be lost by the restart.
import type { Update } from '../foundation/bindings/updater';
import { isInShell } from '../foundation/environment';
import { loadBinding } from '../foundation/loadBinding';
import { FileStore } from '../pipeline';
import { idleMillis, monotonicNow, startIdleTracker } from './idleTracker';
import { isEditingInProgress } from './openDialogs';
import { UpdaterStore } from './updaterStore';

export { UpdaterStore, useUpdaterStore, type CheckState, type UpdaterState } from './updaterStore';

const MINUTE = 60_000;
export const FIRST_CHECK_DELAY = 15_000;
export const CHECK_INTERVAL = 60 * MINUTE;
export const FOCUS_CHECK_MIN_AGE = 15 * MINUTE;
export const AUTO_APPLY_MIN_STAGED = 12 * 60 * MINUTE;
export const AUTO_APPLY_MIN_IDLE = 30 * MINUTE;
export const AUTO_APPLY_TICK = MINUTE;

type Phase = 'checking' | 'downloading';

/** The one check (and download) that runs at a time; later triggers skip it or join it. */
interface RunningCheck {
  phase: Phase;
  onPhase: Set<(phase: Phase) => void>;
  /** A user-started check waits on it: staging also ends that check's progress. */
  manual: boolean;
  /** The staged version, or null when nothing newer is offered. */
  done: Promise<string | null>;
}

let stagedUpdate: Update | null = null;
let stagedAt: number | null = null;
let lastCheckAt = 0;
let started = false;
let running: RunningCheck | null = null;
// The update whose install succeeded: only the restart is left to do.
let installed: Update | null = null;

function runCheck(): RunningCheck {
  if (running) return running;
  const check: RunningCheck = { phase: 'checking', onPhase: new Set(), manual: false, done: Promise.resolve(null) };
  check.done = (async () => {
    lastCheckAt = Date.now();
    const updater = await loadBinding('updater');
    const update = await updater.check();
    if (!update) return null;
    check.phase = 'downloading';
    check.onPhase.forEach((listener) => listener('downloading'));
    await update.download();
    stagedUpdate = update;
    stagedAt ??= monotonicNow();
    UpdaterStore.setState(check.manual ? { updateReady: update.version, checkState: 'idle' } : { updateReady: update.version });
    return update.version;
  })().finally(() => {
    running = null;
  });
  running = check;
  return check;
}

/** Nothing is left to find once an install has begun; a download then only holds memory. */
function installBegun(): boolean {
  return installed !== null || UpdaterStore.getState().isInstalling;
}

/**
 * Checks and, when a newer release is offered, downloads and stages it. Failures reach the
 * caller. Skipped while another check runs or an install has begun. Never touches `checkState`.
 */
export async function backgroundCheck(): Promise<void> {
  if (running || installBegun()) return;
  await runCheck().done;
}

function triggerBackgroundCheck(): void {
  backgroundCheck().catch((err) => console.warn('[updater] check failed:', err));
}

export function startUpdater(): void {
  if (!isInShell() || started) return;
  started = true;
  startIdleTracker();
  // Both count from now: the hourly period does not wait for the first check.
  setTimeout(triggerBackgroundCheck, FIRST_CHECK_DELAY);
  setInterval(triggerBackgroundCheck, CHECK_INTERVAL);
  setInterval(autoApplyTick, AUTO_APPLY_TICK);
  window.addEventListener('focus', () => {
    if (UpdaterStore.getState().updateReady !== null) return;
    if (Date.now() - lastCheckAt >= FOCUS_CHECK_MIN_AGE) triggerBackgroundCheck();
  });
}

/**
 * The user-started check; callers read the store afterwards. When a background check is
 * running it joins that one, and `checkState` follows it. Never rejects.
 */
export async function checkForUpdates(): Promise<void> {
  if (!isInShell()) return;
  const { checkState, updateReady } = UpdaterStore.getState();
  if (checkState === 'checking' || checkState === 'downloading' || updateReady !== null) return;
  const check = runCheck();
  check.manual = true;
  const follow = (phase: Phase) => UpdaterStore.setState({ checkState: phase });
  follow(check.phase);
  check.onPhase.add(follow);
  try {
    if ((await check.done) === null) UpdaterStore.setState({ checkState: 'uptodate' });
  } catch (err) {
    console.warn('[updater] manual check failed:', err);
    UpdaterStore.setState({ checkState: 'error' });
  } finally {
    check.onPhase.delete(follow);
  }
}

export function resetCheckResult(): void {
  const { checkState } = UpdaterStore.getState();
  if (checkState === 'uptodate' || checkState === 'error') UpdaterStore.setState({ checkState: 'idle' });
}

/** Installs the staged update and restarts the program. Never rejects. */
export async function installUpdate(): Promise<void> {
  if (!stagedUpdate || UpdaterStore.getState().isInstalling) return;
  UpdaterStore.setState({ isInstalling: true });
  try {
    // A download still running may be about to replace the staged update (the host keeps
    // only the newest); install what is staged once it is done.
    await running?.done.catch(() => null);
    const update = stagedUpdate;
    if (installed !== update) {
      await update.install();
      installed = update;
    }
    const { relaunch } = await loadBinding('process');
    await relaunch();
  } catch (err) {
    console.error('[updater] install failed:', err);
    UpdaterStore.setState({ isInstalling: false });
  }
}

/** No upload, rename or export in flight; a file the service is still processing does not count. */
export function isPipelineIdle(): boolean {
  const { isRenaming, isExporting, files } = FileStore.getState();
  if (isRenaming || isExporting) return false;
  return !files.some((f) => f.status === 'uploading' || f.status === 'pending');
}

/** The periodic test for an automatic install; the first condition that fails ends it. */
export function autoApplyTick(): void {
  if (!stagedUpdate || stagedAt === null) return;
  if (UpdaterStore.getState().isInstalling) return;
  if (monotonicNow() - stagedAt < AUTO_APPLY_MIN_STAGED) return;
  if (idleMillis() < AUTO_APPLY_MIN_IDLE) return;
  if (!isPipelineIdle()) return;
  // The restart would throw away an open editor's copy or a data-rules draft.
  if (isEditingInProgress()) return;
  // A download that ends meanwhile replaces what would be installed; wait for a later tick.
  if (running) return;
  console.info('[updater] auto-applying staged update (idle + aged out)');
  void installUpdate();
}
