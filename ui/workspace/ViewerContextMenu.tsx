// The context menu of the drawing: rotate, fit and zoom, reveal or open the file, copy its texts.
import {
  ArrowRotateClockwiseRegular,
  ArrowRotateCounterclockwiseRegular,
  DocumentPdfRegular,
  FolderOpenRegular,
  PageFitRegular,
  ZoomFitRegular,
  RatioOneToOneRegular,
} from '@fluentui/react-icons';
import type { FileEntry } from '../pipeline';
import { ContextMenuItems } from './ContextMenuItems';
import type { ViewerEntryId, ViewerMenuItem } from './contextMenuEntries';
import { CopyMenu } from './CopyMenu';
import type { Naming } from './derivedValues';
import { PointMenu } from './PointMenu';

export interface ViewerContextMenuProps {
  position: { x: number; y: number } | null;
  file: FileEntry | null;
  items: readonly ViewerMenuItem[];
  files: readonly FileEntry[];
  naming: Naming;
  onChoose(id: ViewerEntryId, file: FileEntry): void;
  onCopy(text: string, label: string): void;
  onClose(): void;
}

const ICONS = {
  rotateCW: <ArrowRotateClockwiseRegular />,
  rotateCCW: <ArrowRotateCounterclockwiseRegular />,
  fitWidth: <ZoomFitRegular />,
  fitPage: <PageFitRegular />,
  actualSize: <RatioOneToOneRegular />,
  reveal: <FolderOpenRegular />,
  open: <DocumentPdfRegular />,
};

export function ViewerContextMenu({ position, file, items, files, naming, onChoose, onCopy, onClose }: ViewerContextMenuProps) {
  return (
    <PointMenu position={file ? position : null} onClose={onClose}>
      {file ? (
        <ContextMenuItems
          items={items}
          icons={ICONS}
          copyMenu={<CopyMenu file={file} files={files} naming={naming} onCopy={onCopy} />}
          onChoose={(id) => onChoose(id, file)}
        />
      ) : null}
    </PointMenu>
  );
}
