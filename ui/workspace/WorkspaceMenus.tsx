// The view's two context menus with what each entry does: the row menu acts on the files it
// was opened on, the viewer menu on the file in view.
import type { RefObject } from 'react';
import { isMacPlatform } from '../foundation/environment';
import { canRevealPath, revealMenuLabel } from '../foundation/hostBridge';
import { FileStore, type FileEntry } from '../pipeline';
import type { PreviewPaneHandle } from '../preview/previewTypes';
import { failedTargets, rowMenuItems, viewerMenuItems, type RowEntryId, type ViewerEntryId } from './contextMenuEntries';
import type { Naming } from './derivedValues';
import { RowContextMenu } from './RowContextMenu';
import { ViewerContextMenu } from './ViewerContextMenu';
import type { WorkspaceOperations } from './workspaceOperations';
import type { RowMenu } from './workspaceState';
import { logFailure } from './logFailure';

export interface WorkspaceMenusProps {
  ops: WorkspaceOperations;
  preview: RefObject<PreviewPaneHandle | null>;
  rowMenu: RowMenu | null;
  viewerMenu: { x: number; y: number } | null;
  files: readonly FileEntry[];
  naming: Naming;
  viewedFile: FileEntry | null;
  checkedCount: number;
  viewedMissing: boolean;
  anyExportable: boolean;
  autoRename: boolean;
  autoExport: boolean;
  isRenaming: boolean;
  isExporting: boolean;
}

export function WorkspaceMenus(props: WorkspaceMenusProps) {
  const { ops, rowMenu, viewedFile, files, naming } = props;
  const rowItems = rowMenu
    ? rowMenuItems({
        file: rowMenu.file,
        targets: rowMenu.targets,
        files,
        autoRename: props.autoRename,
        autoExport: props.autoExport,
        isRenaming: props.isRenaming,
        isExporting: props.isExporting,
        checkedCount: props.checkedCount,
        viewedMissing: props.viewedMissing,
        hasViewed: viewedFile !== null,
        anyExportable: props.anyExportable,
        isMac: isMacPlatform(),
        canRevealPath,
        revealLabel: revealMenuLabel(),
      })
    : [];
  const chooseRowEntry = (id: RowEntryId, { file, targets }: RowMenu) => {
    if (id === 'accept') void FileStore.getState().confirmFile(file.id).catch(logFailure('[accept]'));
    else if (id === 'retry') void ops.retryFiles(failedTargets(targets, FileStore.getState().files));
    else if (id === 'rename') void ops.renameFiles(targets);
    else if (id === 'export') void ops.exportFiles(() => targets);
    else if (id === 'reveal') void ops.revealFile(file);
    else if (id === 'open') void ops.openSourcePdf(file);
    else if (id === 'remove') void ops.removeFromList(targets).catch(logFailure('Remove error:'));
  };

  const viewerItems = viewedFile ? viewerMenuItems(viewedFile, canRevealPath, revealMenuLabel()) : [];
  const chooseViewerEntry = (id: ViewerEntryId, file: FileEntry) => {
    if (id === 'reveal') void ops.revealFile(file);
    else if (id === 'open') void ops.openSourcePdf(file);
    else if (id !== 'copy') props.preview.current?.[id]();
  };
  const copy = (text: string, label: string) => void ops.copyToClipboard(text, label);

  return (
    <>
      <RowContextMenu
        menu={rowMenu}
        items={rowItems}
        files={files}
        naming={naming}
        onChoose={chooseRowEntry}
        onCopy={copy}
        onClose={ops.closeRowMenu}
      />
      <ViewerContextMenu
        position={props.viewerMenu}
        file={viewedFile}
        items={viewerItems}
        files={files}
        naming={naming}
        onChoose={chooseViewerEntry}
        onCopy={copy}
        onClose={ops.closeViewerMenu}
      />
    </>
  );
}
