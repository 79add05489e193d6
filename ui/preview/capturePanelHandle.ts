// The operations the workspace calls on the capture panel.
import type { OcrLine } from '../service/wireRecords';

export interface CapturePanelHandle {
  /** Puts a clicked text line into the armed field. */
  populateFromLine(line: OcrLine): void;
  armField(key: string): void;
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
