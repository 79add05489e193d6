// The workspace's interaction state: which file is viewed or checked, the filter, what is
// open. It lives in memory only, one store per shown view, and starts afresh every time.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { FileEntry } from '../pipeline';
import { EMPTY_SELECTION, type Selection } from './selection';

export type SettingsTab = 'format' | 'output' | 'automation';

export const TOP_START_HEIGHT = 260;

export interface WorkspaceState {
  selection: Selection;
  /** The viewed file's source path no longer exists on disk. */
  viewedMissing: boolean;
  filterQuery: string;
  dropOverlay: boolean;
  settingsTab: SettingsTab | null;
  shortcutsOpen: boolean;
  accountOpen: boolean;
  whatsNewOpen: boolean;
  fileInfoOpen: boolean;
  reportOpen: boolean;
  rulesRailOpen: boolean;
  rowMenu: RowMenu | null;
  viewerMenu: { x: number; y: number } | null;
  captureArmed: boolean;
  topHeight: number;
  /** `topHeight` from before the rules rail opened. */
  rememberedHeight: number | null;
}

export type WorkspaceStore = StoreApi<WorkspaceState>;

/** An open row menu: where, the file it was opened on and the files its entries act on. */
export interface RowMenu {
  x: number;
  y: number;
  file: FileEntry;
  targets: readonly string[];
  /** Which opening of a menu this is: each one is a menu of its own. */
  opening: number;
}

export function createWorkspaceState(): WorkspaceStore {
  return createStore<WorkspaceState>()(() => ({
    selection: EMPTY_SELECTION,
    viewedMissing: false,
    filterQuery: '',
    dropOverlay: false,
    settingsTab: null,
    shortcutsOpen: false,
    accountOpen: false,
    whatsNewOpen: false,
    fileInfoOpen: false,
    reportOpen: false,
    rulesRailOpen: false,
    rowMenu: null,
    viewerMenu: null,
    captureArmed: false,
    topHeight: TOP_START_HEIGHT,
    rememberedHeight: null,
  }));
}
