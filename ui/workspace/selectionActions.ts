// Which files are viewed or checked, taking files off the list, and the context menus that
// act on them.
import type { FileEntry } from '../pipeline';
import * as sel from './selection';
import type { WorkspaceContext } from './workspaceContext';
import type { RowMenu } from './workspaceState';

export function selectionActions(ctx: WorkspaceContext) {
  const { deps, selection, select, ids } = ctx;
  const { view } = deps;
  let menusOpened = 0;

  const actions = {
    viewFile: ctx.viewFile,
    toggleChecked(id: string, position: number, shift: boolean) {
      select(sel.toggleChecked(selection(), ids(), id, position, shift));
    },
    toggleAllChecked(visible: readonly string[]) {
      select(sel.toggleAllChecked(selection(), visible));
    },
    clearChecks() {
      select(sel.clearChecks(selection()));
    },
    closeViewedFile() {
      select({ ...selection(), selectedFileId: null });
    },

    async removeTargets() {
      const targets = ctx.targets();
      if (targets.length === 0) return;
      await ctx.store().removeFiles(targets);
      select(sel.clearAll());
    },
    async removeFromList(removed: readonly string[]) {
      if (removed.length === 0) return;
      await ctx.store().removeFiles(removed);
      select(sel.withoutFiles(selection(), removed));
    },

    rowMenuTargets(file: FileEntry): string[] {
      return sel.rowMenuTargetIds(selection(), ids(), file.id);
    },
    /** The menu's files are fixed as it opens: its entries act on them, whatever is viewed later. */
    openRowMenu(file: FileEntry, x: number, y: number) {
      if (!selection().checkedIds.has(file.id)) ctx.viewFile(file.id);
      menusOpened++;
      view.setState({ rowMenu: { x, y, file, targets: actions.rowMenuTargets(file), opening: menusOpened } });
    },
    /** Closes `menu` when it is the one open; a close from a menu already replaced does nothing. */
    closeRowMenu(menu: RowMenu | null = view.getState().rowMenu) {
      if (!menu || view.getState().rowMenu !== menu) return;
      view.setState({ rowMenu: null });
      const opened = menusOpened;
      // A menu opened meanwhile (a second right-click) keeps the focus it took.
      deps.nextFrame(() => {
        if (menusOpened === opened) deps.focusRow(menu.file.id);
      });
    },
    openViewerMenu(x: number, y: number) {
      menusOpened++;
      view.setState({ viewerMenu: { x, y } });
    },
    closeViewerMenu() {
      view.setState({ viewerMenu: null });
    },
  };
  return actions;
}
