// What every group of workspace operations works over: the stores, the host and the view's
// own state, passed in so the operations run the same in the view and in tests, and the few
// readings of them that every group needs. Operations read the stores at the step they need
// them, never a render's copy, so changes made meanwhile by polling or automation are seen.
import type { Credits } from '../foundation/creditsStore';
import type { FileEntry, FileStoreState } from '../pipeline';
import type { CapturePanelHandle } from '../preview/capturePanelHandle';
import type { PreviewPaneHandle } from '../preview/previewTypes';
import type * as toasts from './flowToasts';
import * as sel from './selection';
import type { WorkspaceStore } from './workspaceState';

export interface HostOps {
  chooseFilesToAdd(): Promise<string[]>;
  pickOutputFolder(): Promise<string | null>;
  openWithSystem(target: string): Promise<void>;
  revealInFileManager(path: string): Promise<void>;
  openPathExternal(path: string): Promise<void>;
  canRevealPath(path?: string | null): boolean;
  writeClipboard(text: string): Promise<void>;
  portalLink(): Promise<string | null>;
  isInShell(): boolean;
}

export interface UpdaterView {
  updateReady: string | null;
  checkState: string;
}

export interface WorkspaceDeps {
  files: { getState(): FileStoreState };
  credits: { getState(): Credits };
  view: WorkspaceStore;
  notify(toast: toasts.ToastMessage): void;
  preview(): PreviewPaneHandle | null;
  capture(): CapturePanelHandle | null;
  host: HostOps;
  updater: { getState(): UpdaterView; checkForUpdates(): Promise<void> };
  markReleasesSeen(): Promise<void>;
  later(ms: number, run: () => void): void;
  nextFrame(run: () => void): void;
  /** Puts the keyboard focus on a file's row, if it is still in the table. */
  focusRow(id: string): void;
}

export interface WorkspaceContext {
  deps: WorkspaceDeps;
  store(): FileStoreState;
  /** The list's ids, in list order. */
  ids(): string[];
  selection(): sel.Selection;
  select(next: sel.Selection): void;
  /** The files commands act on: the checked ones, else the viewed one. */
  targets(): string[];
  viewed(): FileEntry | null;
  viewFile(id: string): void;
}

export function workspaceContext(deps: WorkspaceDeps): WorkspaceContext {
  const { view } = deps;
  const store = () => deps.files.getState();
  const ids = () => store().files.map((f) => f.id);
  const selection = () => view.getState().selection;
  const select = (next: sel.Selection) => {
    if (next !== selection()) view.setState({ selection: next });
  };
  return {
    deps,
    store,
    ids,
    selection,
    select,
    targets: () => sel.targetIds(selection(), ids()),
    viewed() {
      const id = selection().selectedFileId;
      return id === null ? null : (store().files.find((f) => f.id === id) ?? null);
    },
    viewFile: (id) => select(sel.viewFile(selection(), id)),
  };
}
