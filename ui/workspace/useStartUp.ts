// What the view starts once and holds while it is shown: the session's start-up, the toasts
// for automatic runs that failed, and the checks kept in step with the list.
import { useEffect, useRef } from 'react';
import { startUpdater } from '../dialogs/startUpdater';
import { FileStore, setAutoExportFailureHandler, setAutoRenameFailureHandler } from '../pipeline';
import { loadReleases, seedLastSeenVersion } from '../service/releases';
import { installEventFlush } from '../service/usageEvents';
import { followList } from './selection';
import type { WorkspaceStore } from './workspaceState';
import { logFailure } from './logFailure';

function startUp(): void {
  FileStore.getState().initialize().catch(logFailure('[init]'));
  startUpdater();
  installEventFlush();
  seedLastSeenVersion()
    .catch(logFailure('[whats-new]'))
    .then(() => loadReleases())
    .catch(logFailure('[whats-new]'));
}

/** Keeps the checks and the range anchor in step with the list as files come and go. */
function followFileList(view: WorkspaceStore): () => void {
  return FileStore.subscribe((state, previous) => {
    if (state.files === previous.files) return;
    const { selection } = view.getState();
    // Nothing checked and no anchor: nothing to follow, and no two lists of ids to build at
    // every status change of a long list.
    if (selection.checkedIds.size === 0 && selection.anchor === null) return;
    const next = followList(
      selection,
      previous.files.map((f) => f.id),
      state.files.map((f) => f.id),
    );
    if (next !== selection) view.setState({ selection: next });
  });
}

type FailureToast = (count: number, firstMessage: string) => void;

export function useStartUp(view: WorkspaceStore, failures: { rename: FailureToast; export: FailureToast }): void {
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    startUp();
  }, []);

  useEffect(() => {
    setAutoRenameFailureHandler(failures.rename);
    setAutoExportFailureHandler(failures.export);
    return () => {
      setAutoRenameFailureHandler(null);
      setAutoExportFailureHandler(null);
    };
  }, [failures.rename, failures.export]);

  useEffect(() => followFileList(view), [view]);
}
