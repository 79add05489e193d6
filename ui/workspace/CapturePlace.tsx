// The capture panel of the viewed file, wired to the workspace's operations.
import { forwardRef, useMemo } from 'react';
import { getRuledFields, type DataRules } from '../naming';
import type { FileEntry } from '../pipeline';
import { CapturePanel } from '../preview/CapturePanel';
import type { CapturePanelHandle } from '../preview/capturePanelHandle';
import type { WorkspaceOperations } from './workspaceOperations';
import type { WorkspaceStore } from './workspaceState';

export interface CapturePlaceProps {
  file: FileEntry;
  filenamePreview: string;
  hasNext: boolean;
  activeRules: DataRules;
  ops: WorkspaceOperations;
  view: WorkspaceStore;
}

export const CapturePlace = forwardRef<CapturePanelHandle, CapturePlaceProps>(function CapturePlace(
  { file, filenamePreview, hasNext, activeRules, ops, view },
  ref,
) {
  const ruledFields = useMemo(() => getRuledFields(file.metadata, activeRules), [file.metadata, activeRules]);
  const callbacks = useMemo(
    () => ({
      onTogglePin: (key: string) => void ops.onTogglePin(key),
      onFieldChanged: ops.onFieldChanged,
      onAdvance: ops.advanceTo,
      onClearAll: () => void ops.clearAllFields(),
      onConfirm: () => void ops.acceptAndNext(),
      onArmedChange: ops.onArmedChange,
      onShowInfo: () => view.setState({ fileInfoOpen: true }),
      onShowReport: () => view.setState({ reportOpen: true }),
    }),
    [ops, view],
  );
  return (
    <CapturePanel
      ref={ref}
      fileId={file.id}
      filename={file.filename}
      metadata={file.metadata}
      autoFields={file.auto_fields}
      pinnedFields={file.pinned_fields}
      ruledFields={ruledFields}
      filenamePreview={filenamePreview}
      hasNext={hasNext}
      captureReady={file.status === 'completed' && !!file.document_id}
      {...callbacks}
      onShowReport={file.document_id ? callbacks.onShowReport : undefined}
    />
  );
});
