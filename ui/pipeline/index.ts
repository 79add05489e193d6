// The file pipeline: the session's store, from adding files to names and copies on disk.
export { FileStore, createFileStore, useFileStore } from './fileStore';
export type { FileEntry, FileStoreState, NewFileEntry } from './fileStoreState';
export { setAutoExportFailureHandler, setAutoRenameFailureHandler, type AutoFailureHandler } from './automation';
export { AUTO_ACCEPT_THRESHOLD, POLL_DEADLINE_MS, POLL_INTERVAL_MS } from './polling';
export { UPLOAD_CONTENT_TYPE } from './upload';
export { EXPORT_DEBOUNCE_MS, RENAME_DEBOUNCE_MS } from './automation';
