// The keyboard review loop: accept and jump to the next file to review, move to the
// neighbour, and the capture panel's and the preview's callbacks for the file in view.
import type { FileEntry } from '../pipeline';
import type { OcrLine } from '../service/wireRecords';
import { viewedIndex } from './derivedValues';
import type { WorkspaceContext } from './workspaceContext';

/** Delay between moving to another file and arming the sheet number again. */
export const REARM_DELAY_MS = 60;

const needsReview = (f: FileEntry) => f.status === 'completed' && f.auto_fields.length > 0;

export function reviewLoop(ctx: WorkspaceContext) {
  const { deps, store, selection, viewed } = ctx;
  const { view } = deps;
  const accepting = new Set<string>();
  // The file a re-arm is waiting to arm: a second move before it runs keeps capture on and
  // takes it along, so only the file the user stays on is armed.
  let rearmFor: string | null = null;
  const captureWanted = () => view.getState().captureArmed || rearmFor !== null;
  const rearmIfArmed = (armed: boolean) => {
    const target = selection().selectedFileId;
    if (!armed || target === null) return;
    rearmFor = target;
    deps.later(REARM_DELAY_MS, () => {
      if (rearmFor !== target) return;
      rearmFor = null;
      if (selection().selectedFileId === target) deps.capture()?.armField('sheet_number', target);
    });
  };
  const neighbour = (direction: 'next' | 'prev') => {
    const files = store().files;
    const target = viewedIndex(files, selection().selectedFileId) + (direction === 'next' ? 1 : -1);
    return target < 0 || target >= files.length ? null : files[target];
  };

  const loop = {
    /** Accepts the viewed file and jumps to the next file that needs review, wrapping round. */
    async acceptAndNext() {
      const file = viewed();
      // A second accept of the file while its first runs would move on twice.
      if (!file || accepting.has(file.id)) return;
      accepting.add(file.id);
      const armed = captureWanted();
      try {
        // What is still being typed is part of what the user accepts.
        await deps.capture()?.flushEdits();
        await store().confirmFile(file.id);
      } finally {
        accepting.delete(file.id);
      }
      const files = store().files;
      const at = files.findIndex((f) => f.id === file.id);
      const next = files.slice(at + 1).find(needsReview) ?? files.find(needsReview);
      if (!next) return;
      ctx.viewFile(next.id);
      rearmIfArmed(armed);
    },
    advanceTo(direction: 'next' | 'prev') {
      const target = neighbour(direction);
      if (!target) return;
      const armed = captureWanted();
      // Through viewFile, so a move from checked files leaves no checks behind.
      ctx.viewFile(target.id);
      deps.nextFrame(() => deps.capture()?.restoreFieldFocus());
      rearmIfArmed(armed);
    },
    moveReview(direction: 'next' | 'prev') {
      if (!neighbour(direction)) return;
      deps.capture()?.prepareAdvance();
      loop.advanceTo(direction);
    },
    async clearAllFields() {
      const file = viewed();
      if (!file) return;
      // An automatic acceptance would otherwise keep counting a file with no fields as done.
      await store().updateFile(file.id, { metadata: {}, auto_fields: [], auto_accepted: false });
    },

    // The capture panel's and the preview's callbacks.
    /** An edit goes to the file it was made in, which need not be the one viewed by now. */
    onFieldChanged(fileId: string, key: string, value: string) {
      return store().setFileMetadataField(fileId, key, value === '' ? null : value);
    },
    onTogglePin(key: string) {
      const file = viewed();
      if (!file) return Promise.resolve();
      return store().toggleFieldPin(file.id, key);
    },
    onArmedChange(key: string | null) {
      view.setState({ captureArmed: key !== null });
    },
    /** A line goes to the panel with the file whose page it was clicked on. */
    onLineClick(line: OcrLine, fileId: string) {
      deps.capture()?.populateFromLine(line, fileId);
    },
    /** A turn is stored for the file it was computed for, which need not be the one viewed by now. */
    onRotationChange(degrees: number, fileId: string) {
      return store().setFileRotation(fileId, degrees);
    },
  };
  return loop;
}
