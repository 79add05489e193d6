// What the workspace hands the preview for the viewed file, and the operations it calls on it.
import type { Rotation } from '../output/rotation';
import type { SessionFileStatus } from '../store/sessionFiles';

export interface PreviewDocument {
  /** The service document whose copy and text are fetched; absent before the service knows the file. */
  documentId?: string;
  fileId: string;
  filename: string;
  status: SessionFileStatus | string;
  localPath?: string;
  rotation: Rotation | number | null;
}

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
