// The entries of the "Copy" submenu: which text each copies, under which label.
import { effectiveMetadata } from '../naming';
import type { FileEntry } from '../pipeline';
import { renderedName, type Naming } from './derivedValues';

export interface CopyEntry {
  label: string;
  text: string;
  /** Named in the toast: "Copied {copyLabel}". */
  copyLabel: string;
  disabled: boolean;
}

export function copyEntries(file: FileEntry, files: readonly FileEntry[], naming: Naming): CopyEntry[] {
  // The menu may have been opened on an older copy of the entry: read the current one.
  const index = files.findIndex((f) => f.id === file.id);
  const current = index < 0 ? file : files[index];
  const fields = effectiveMetadata(current);
  const number = String(fields.sheet_number ?? '').trim();
  const title = String(fields.sheet_title ?? '').trim();
  // A file removed while its menu is open keeps the name it has.
  const output = index < 0 ? file.filename : renderedName(current, index, naming);
  return [
    { label: 'Sheet number', text: number, copyLabel: 'sheet number', disabled: number === '' },
    { label: 'Sheet title', text: title, copyLabel: 'sheet title', disabled: title === '' },
    { label: 'Output name', text: output, copyLabel: 'output name', disabled: false },
    { label: 'Original file name', text: current.filename, copyLabel: 'original file name', disabled: false },
  ];
}
