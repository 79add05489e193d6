// The workspace's keyboard: every binding in the order that settles the keys several rows
// share (first taker wins). The same list drives the keys and the shortcuts dialog.
import { isEditableTarget, type KeyBinding } from '../foundation/keyBindings';
import type { FileEntry } from '../pipeline';
import type { CapturePanelHandle } from '../preview/capturePanelHandle';
import type { PreviewPaneHandle } from '../preview/previewTypes';

/** How far one arrow key pans the focused viewport. */
export const PAN_STEP = 40;

/** The view's state as it is at the moment of the key press. */
export interface BindingState {
  files: readonly FileEntry[];
  viewed: FileEntry | null;
  viewedIndex: number;
  checkedCount: number;
  visibleIds: readonly string[];
  captureArmed: boolean;
  isRenaming: boolean;
  autoRename: boolean;
}

export interface BindingActions {
  acceptAndNext(): void;
  moveReview(direction: 'next' | 'prev'): void;
  clearAllFields(): void;
  renameTargets(mode: 'selection' | 'all'): void;
  addFilesFromDialog(): void;
  toggleAllChecked(ids: readonly string[]): void;
  openShortcuts(): void;
  viewFile(id: string): void;
  removeTargets(): void;
  clearChecks(): void;
  closeViewedFile(): void;
}

export interface BindingDeps {
  state(): BindingState;
  actions: BindingActions;
  preview(): PreviewPaneHandle | null;
  capture(): CapturePanelHandle | null;
  isMac: boolean;
}

const within = (event: KeyboardEvent, selector: string) => {
  const target = event.target as Element | null;
  return !!target && typeof target.closest === 'function' && target.closest(selector) !== null;
};

const hasStoredValue = (file: FileEntry) =>
  Object.values(file.metadata ?? {}).some((value) => typeof value === 'string' && value.trim() !== '');

export function workspaceBindings({ state, actions, preview, capture, isMac }: BindingDeps): KeyBinding[] {
  const viewed = () => state().viewed !== null;
  const viewport = () => preview()?.viewportHasFocus() ?? false;
  const onPreview = (call: (pane: PreviewPaneHandle) => void) => () => {
    const pane = preview();
    if (pane) call(pane);
  };
  const zoomIn = onPreview((p) => p.zoomIn());
  const zoomOut = onPreview((p) => p.zoomOut());
  const pan = (dx: number, dy: number) => onPreview((p) => p.panBy(dx, dy));
  const openShortcuts = () => actions.openShortcuts();
  const canRename = () => {
    const s = state();
    return !s.isRenaming && !s.autoRename;
  };
  const step = (by: 1 | -1) => (event: KeyboardEvent) => {
    const s = state();
    if (s.files.length === 0 || within(event, '[data-file-table]')) return false;
    const target = s.viewedIndex + by;
    if (target >= 0 && target < s.files.length) actions.viewFile(s.files[target].id);
    return true;
  };
  const remove = () => {
    const s = state();
    if (s.checkedCount === 0 && s.viewed === null) return false;
    actions.removeTargets();
    return true;
  };

  const review = 'Review loop';
  return [
    {
      key: 'Enter', mod: true, allowInEditable: true, group: review, description: 'Accept & move to the next file',
      run: () => {
        const file = state().viewed;
        if (!file) return false;
        if (file.auto_fields.length > 0) actions.acceptAndNext();
        else actions.moveReview('next');
        return true;
      },
    },
    { key: 'ArrowUp', mod: true, allowInEditable: true, group: review, description: 'Previous file (works while typing)', run: () => actions.moveReview('prev') },
    { key: 'ArrowDown', mod: true, allowInEditable: true, group: review, description: 'Next file (works while typing)', run: () => actions.moveReview('next') },
    { key: 'ArrowLeft', alt: true, allowInEditable: true, run: () => actions.moveReview('prev') },
    { key: 'ArrowRight', alt: true, allowInEditable: true, run: () => actions.moveReview('next') },
    {
      key: 'Backspace', mod: true, allowInEditable: true, group: review, description: 'Clear all capture fields',
      run: (event) => {
        const file = state().viewed;
        if (!file) return false;
        // Elsewhere Mod+Backspace keeps its text-editing meaning.
        if (isEditableTarget(event.target) && !within(event, '[data-capture-panel]')) return false;
        if (!hasStoredValue(file)) return false;
        actions.clearAllFields();
        return true;
      },
    },
    {
      key: 's', mod: true, allowInEditable: true, group: 'Global', description: 'Rename the selected files on disk',
      run: () => {
        const s = state();
        if (canRename() && (s.checkedCount > 0 || s.viewed !== null)) actions.renameTargets('selection');
      },
    },
    {
      key: 's', mod: true, shift: true, allowInEditable: true, group: 'Global', description: 'Rename all files on disk',
      run: () => {
        if (canRename()) actions.renameTargets('all');
      },
    },
    { key: 'o', mod: true, allowInEditable: true, group: 'Global', description: 'Add PDF files', run: () => actions.addFilesFromDialog() },
    {
      key: 'a', mod: true, when: () => state().files.length > 0, group: 'Global', description: 'Check all rows',
      run: () => actions.toggleAllChecked(state().visibleIds),
    },
    { key: '?', shift: true, group: 'Global', description: 'Show keyboard shortcuts (also F1)', display: '?', run: openShortcuts },
    { key: '?', run: openShortcuts },
    { key: 'F1', allowInEditable: true, run: openShortcuts },
    { key: '=', mod: true, allowInEditable: true, group: 'Viewer', description: 'Zoom in', display: 'Mod+=', run: zoomIn },
    { key: '+', mod: true, allowInEditable: true, run: zoomIn },
    { key: '+', mod: true, shift: true, allowInEditable: true, run: zoomIn },
    { key: '-', mod: true, allowInEditable: true, group: 'Viewer', description: 'Zoom out', display: 'Mod+-', run: zoomOut },
    { key: '=', when: viewed, run: zoomIn },
    { key: '+', when: viewed, run: zoomIn },
    { key: '+', shift: true, when: viewed, run: zoomIn },
    { key: '-', when: viewed, run: zoomOut },
    { key: '0', mod: true, allowInEditable: true, group: 'Viewer', description: 'Fit page', display: 'Mod+0', run: onPreview((p) => p.fitPage()) },
    { key: '1', mod: true, allowInEditable: true, group: 'Viewer', description: 'Actual size (100%)', display: 'Mod+1', run: onPreview((p) => p.actualSize()) },
    { key: '2', mod: true, allowInEditable: true, group: 'Viewer', description: 'Fit width', display: 'Mod+2', run: onPreview((p) => p.fitWidth()) },
    { key: 'z', when: viewed, group: 'Viewer', description: 'Marquee zoom — drag a box', display: 'Z', run: onPreview((p) => p.toggleMarquee()) },
    {
      key: 'c', when: viewed, group: 'Viewer', description: 'Capture sheet number from the drawing', display: 'C',
      run: () => capture()?.armField('sheet_number'),
    },
    { key: 'r', when: viewed, group: 'Viewer', description: 'Rotate 90° clockwise', display: 'R', run: onPreview((p) => p.rotateCW()) },
    { key: 'r', shift: true, when: viewed, group: 'Viewer', description: 'Rotate 90° counter-clockwise', display: 'Shift+R', run: onPreview((p) => p.rotateCCW()) },
    { key: 'PageDown', when: viewed, group: 'Viewer', description: 'Next PDF page', run: onPreview((p) => p.pageNext()) },
    { key: 'PageUp', when: viewed, group: 'Viewer', description: 'Previous PDF page', run: onPreview((p) => p.pagePrev()) },
    { key: 'ArrowUp', when: viewport, group: 'Viewer', description: 'Pan the page (when it has focus)', display: 'Arrow keys', run: pan(0, -PAN_STEP) },
    { key: 'ArrowDown', when: viewport, run: pan(0, PAN_STEP) },
    { key: 'ArrowLeft', when: viewport, run: pan(-PAN_STEP, 0) },
    { key: 'ArrowRight', when: viewport, run: pan(PAN_STEP, 0) },
    { key: 'ArrowUp', group: 'Table', description: 'View the previous file', display: 'Up', run: step(-1) },
    { key: 'ArrowDown', group: 'Table', description: 'View the next file', display: 'Down', run: step(1) },
    {
      key: 'Delete', group: 'Table', description: 'Remove from the list (files on disk are kept)',
      display: isMac ? 'Backspace' : 'Delete', run: remove,
    },
    { key: 'Backspace', run: remove },
    {
      key: 'Escape', allowInEditable: true, group: 'Global', description: 'Leave field → clear checks → close viewer',
      run: (event) => {
        const s = state();
        if (s.captureArmed) {
          capture()?.disarmCapture();
        } else if (isEditableTarget(event.target)) {
          (event.target as HTMLElement).blur();
        } else if (s.checkedCount > 0) {
          actions.clearChecks();
        } else if (s.viewed) {
          actions.closeViewedFile();
        } else {
          return false;
        }
        return true;
      },
    },
  ];
}
