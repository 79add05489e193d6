// The context menu of a table row: review, rename and export the files it names, reveal or
// open the file, copy its texts, take the files off the list.
import {
  ArrowClockwiseRegular,
  ArrowExportRegular,
  CheckmarkRegular,
  DeleteRegular,
  DocumentPdfRegular,
  FolderOpenRegular,
  RenameRegular,
} from '@fluentui/react-icons';
import type { FileEntry } from '../pipeline';
import { ContextMenuItems } from './ContextMenuItems';
import type { RowEntryId, RowMenuItem } from './contextMenuEntries';
import { CopyMenu } from './CopyMenu';
import type { Naming } from './derivedValues';
import { PointMenu } from './PointMenu';
import type { RowMenu } from './workspaceState';

export interface RowContextMenuProps {
  menu: RowMenu | null;
  items: readonly RowMenuItem[];
  files: readonly FileEntry[];
  naming: Naming;
  /** Each entry acts on the menu it was chosen in, never on one opened since. */
  onChoose(id: RowEntryId, menu: RowMenu): void;
  onCopy(text: string, label: string): void;
  onClose(menu: RowMenu): void;
}

const ICONS = {
  accept: <CheckmarkRegular />,
  retry: <ArrowClockwiseRegular />,
  rename: <RenameRegular />,
  export: <ArrowExportRegular />,
  reveal: <FolderOpenRegular />,
  open: <DocumentPdfRegular />,
  remove: <DeleteRegular />,
};

export function RowContextMenu({ menu, items, files, naming, onChoose, onCopy, onClose }: RowContextMenuProps) {
  if (!menu) return null;
  return (
    // A menu of its own for each opening, so a second right-click gets a fresh one with the focus.
    <PointMenu key={menu.opening} position={menu} onClose={() => onClose(menu)}>
      <ContextMenuItems
        items={items}
        icons={ICONS}
        copyMenu={<CopyMenu file={menu.file} files={files} naming={naming} onCopy={onCopy} />}
        onChoose={(id) => onChoose(id, menu)}
      />
    </PointMenu>
  );
}

