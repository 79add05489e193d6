// The shape of the file store: its state fields, the entries of its list, its actions, and
// the context through which the action modules reach the store and each other.
import type { DataRules, SheetFields } from '../naming';
import type { ExportResult } from '../output/exportToFolder';
import type { RenameResult } from '../output/renameSourceFiles';
import type { SessionFile, SessionFilePatch } from '../store/sessionFiles';

/** A session file as the list holds it: its stored columns and the in-memory fields. */
export type FileEntry = SessionFile & {
  /** The fields after the data rules in force. */
  effective: SheetFields;
  /** The last failure of this file's upload, processing or automatic rename. */
  error?: string;
  /** Still in progress when its polling time ran out: no longer asked about until retried. */
  polling_ended?: boolean;
};

/** A patch of stored columns and in-memory fields; `error: undefined` clears the error. */
export type EntryPatch = SessionFilePatch & {
  upload_progress?: number | null;
  processing_stage?: string | null;
  error?: string | undefined;
  polling_ended?: boolean;
};

export interface NewFileEntry {
  name: string;
  localPath: string;
}

export interface FileStoreData {
  files: FileEntry[];
  outputDirectory: string | null;
  prefixWidth: number;
  prefixStart: number;
  filenameTemplate: string;
  isInitialized: boolean;
  isRenaming: boolean;
  isExporting: boolean;
  autoRename: boolean;
  autoExport: boolean;
  pinLowerRight: boolean;
  autoAccept: boolean;
  workflowRename: boolean;
  workflowExport: boolean;
  dataRules: DataRules;
  draftRules: DataRules | null;
}

export interface FileStoreActions {
  getRenderedFilename(index: number, metadata: SheetFields | null | undefined, originalFilename: string): string;
  initialize(): Promise<void>;
  addFileEntries(entries: readonly NewFileEntry[]): Promise<FileEntry[]>;
  startUpload(id: string, path: string, filename: string): Promise<void>;
  retryUpload(id: string, path: string, filename: string): Promise<void>;
  updateFile(id: string, patch: EntryPatch): Promise<void>;
  setFileMetadataField(id: string, key: string, value: string | null): Promise<void>;
  toggleFieldPin(id: string, key: string): Promise<void>;
  setFileRotation(id: string, degrees: number): Promise<void>;
  confirmFile(id: string): Promise<void>;
  reorderFiles(ids: readonly string[]): Promise<void>;
  removeFiles(ids: readonly string[]): Promise<void>;
  restoreOriginalName(id: string): Promise<boolean>;
  renameFiles(ids: readonly string[]): Promise<RenameResult[]>;
  exportFiles(ids: readonly string[]): Promise<ExportResult[]>;
  syncAutoRename(): void;
  syncAutoExport(): void;
  setOutputDirectory(dir: string | null): Promise<void>;
  setPrefixWidth(n: number): Promise<void>;
  setPrefixStart(n: number): Promise<void>;
  setFilenameTemplate(template: string): Promise<void>;
  setWorkflowRename(on: boolean): Promise<void>;
  setWorkflowExport(on: boolean): Promise<void>;
  setAutoRename(on: boolean): Promise<void>;
  setAutoExport(on: boolean): Promise<void>;
  setPinLowerRight(on: boolean): Promise<void>;
  setAutoAccept(on: boolean): Promise<void>;
  setDraftRules(rules: DataRules): void;
  applyDraftRules(): void;
  revertDraftRules(): void;
  /** Stops the store's timers (polling, automation); for a reload and for tests. */
  dispose(): void;
}

export type FileStoreState = FileStoreData & FileStoreActions;

type SetState = (partial: Partial<FileStoreData> | ((state: FileStoreState) => Partial<FileStoreData>)) => void;

/** What the action modules share: the store itself and the store's internal operations. */
export interface StoreContext {
  get(): FileStoreState;
  set: SetState;
  /**
   * Merges a patch into one entry and recomputes its effective fields; unknown ids change
   * nothing. The state changes at once; subscribers hear of it with the next frame.
   */
  patchInMemory(id: string, patch: EntryPatch): void;
  /** Runs `change`; what it sets, subscribers hear of with the next frame (see tellEachFrame). */
  quietly(change: () => void): void;
  /**
   * Runs every read-modify-write of one file one at a time, in the order asked: the user's
   * edits, pins, rotation, acceptance and restore, and the merge of a final status.
   */
  enqueueFile<T>(id: string, operation: () => Promise<T>): Promise<T>;
  /** Runs the moves of files on disk (rename runs, restores) one after another. */
  enqueueRename<T>(operation: () => Promise<T>): Promise<T>;
  /** Runs the changes of the list as a whole (adding, removing, storing an order) one at a time. */
  enqueueList<T>(operation: () => Promise<T>): Promise<T>;
  /**
   * Writes a patch and then merges it into memory, outside the file's queue: for operations
   * already running on it. A file no longer in the list is not written.
   */
  writeFile(id: string, patch: EntryPatch): Promise<void>;
  /** The running `initialize`, which adding waits for; null when none runs. */
  initializing: Promise<void> | null;
  /** Settles once the file has been removed from the list; `cancel` stops watching. */
  whenRemoved(id: string): { removed: Promise<void>; cancel(): void };
  /** Tells those watching that these files have left the list. */
  removed(ids: readonly string[]): void;
  /** Polls every file in progress; `confirmed` names a file whose upload was just confirmed. */
  schedulePolling(confirmed?: string): void;
  acceptFields(id: string, automatic: boolean): Promise<void>;
  cancelAutoRename(): void;
  cancelAutoExport(): void;
}
