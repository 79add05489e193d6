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
}
