// The operations the workspace calls on the capture panel.
import type { OcrLine } from '../service/wireRecords';

export interface CapturePanelHandle {
  /** Puts a text line clicked on the given file's page into the field armed for that file. */
  populateFromLine(line: OcrLine, fileId?: string): void;
  /** Arms a field; with a file id, only while that file is shown. */
  armField(key: string, fileId?: string): void;
  disarmCapture(): void;
  /** Focuses the field remembered by `prepareAdvance` again. */
  restoreFieldFocus(): void;
  /** Remembers the focused field and commits it, before the workspace moves to another file. */
  prepareAdvance(): void;
  /**
   * Commits the edits still waiting for their timer and settles once every commit made so far
   * is stored, so an accept sends what the user sees.
   */
  flushEdits(): Promise<void>;
}
