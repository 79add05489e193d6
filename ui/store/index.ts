// The local store: the session database, its file records, settings and the OCR cache.
export { openSessionDatabase, importProjectFiles, type SessionDatabase } from './sessionDatabase';
export type { DatabaseHandle, ExecuteResult } from './databaseHandle';
export {
  DEFAULT_PREFIX_START,
  DEFAULT_PREFIX_WIDTH,
  EditableFields,
  deleteSessionFiles,
  insertSessionFile,
  isReadyToRename,
  listSessionFiles,
  reorderSessionFiles,
  toSessionFile,
  updateSessionFile,
  type EditableField,
  type SessionFile,
  type LoadedSessionFile,
  type SessionFilePatch,
  type SessionFileStatus,
  type SheetFields,
} from './sessionFiles';
export { deleteAppState, getAppState, setAppState } from './appState';
export { AppSettings, getSetting, removeSetting, setSetting } from './settings';
export { readOcrCache, writeOcrCache } from './ocrCache';
