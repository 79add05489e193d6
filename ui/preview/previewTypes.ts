import type { Rotation } from '../output/rotation';
import type { OcrLine } from '../service/wireRecords';

/** What the workspace hands the preview for the viewed file. */
export interface PreviewDocument {
  /** The service's document; absent when the file was never uploaded, so nothing is asked of the service. */
  documentId?: string;
  fileId: string;
  filename: string;
  status: string;
  /** Where the user's PDF lies: an absolute path in the host, a browser-file path in a browser. */
  localPath?: string;
  /** The user rotation the sheet opens with; null counts as 0. */
  rotation: number | null;
}

/** The operations the workspace's key bindings call on the pane. */
export interface PreviewPaneHandle {
  zoomIn(): void;
  zoomOut(): void;
  fitPage(): void;
  fitWidth(): void;
  actualSize(): void;
  toggleMarquee(): void;
  rotateCW(): void;
  rotateCCW(): void;
  pageNext(): void;
  pagePrev(): void;
  panBy(dx: number, dy: number): void;
  viewportHasFocus(): boolean;
}

export interface PreviewPaneProps {
  document: PreviewDocument | null;
  captureActive: boolean;
  /** A clicked text line, with the file whose page it lies on. */
  onLineClick: (line: OcrLine, fileId: string) => void;
  onError: (title: string, body: string) => void;
  /** The user turned the page: the new rotation, with the file it is for. */
  onRotationChange: (rotation: Rotation, fileId: string) => void;
  onContextMenu?: (x: number, y: number) => void;
}
