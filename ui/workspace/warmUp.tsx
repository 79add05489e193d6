// Parts drawn once where nobody sees them, while the page is idle before they are first shown:
// the toolkit works out and inserts a component's style rules at its first render, and the
// engine compiles a component's code at its first run. Drawn ahead, the drop that first shows
// the table pays for neither. The drawing goes into an element that is never in the document,
// so nothing of it is shown, takes the focus or is read out, and it is taken down at once.
import type { ReactNode } from 'react';
import {
  Button,
  Caption1,
  Input,
  Spinner,
  Toolbar,
  ToolbarButton,
  ToolbarToggleButton,
  Tooltip,
} from '@fluentui/react-components';
import { ArrowExportRegular, DeleteRegular, DismissRegular, PanelRightExpandRegular, SearchRegular } from '@fluentui/react-icons';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { DEFAULT_DATA_RULES } from '../naming/dataRules';
import { DEFAULT_FILENAME_TEMPLATE } from '../naming/filenameTokens';
import type { FileEntry } from '../pipeline';
import type { PreviewPaneProps } from '../preview/previewTypes';
import type { CapturePlaceProps } from './CapturePlace';
import type { FileTableProps } from './FileTable';
import type { WorkspaceOperations } from './workspaceOperations';
import { createWorkspaceState } from './workspaceState';

export function drawOutOfSight(node: ReactNode): void {
  const place = document.createElement('div');
  const root = createRoot(place);
  try {
    flushSync(() => root.render(node));
  } finally {
    root.unmount();
  }
}

function sample(id: string, patch: Partial<FileEntry>): FileEntry {
  return {
    id,
    document_id: null,
    local_path: null,
    filename: `${id}.pdf`,
    sort_order: 0,
    status: 'pending',
    file_size: null,
    pages: null,
    metadata: {},
    ocr_data: null,
    extraction_confidence: null,
    extraction_method: null,
    auto_fields: [],
    pinned_fields: [],
    auto_accepted: false,
    saved_at: null,
    renamed_at: null,
    original_filename: null,
    exported_path: null,
    exported_at: null,
    rotation: null,
    exported_rotation: null,
    reported_at: null,
    refunded_at: null,
    file_modified_at: null,
    created_at: '',
    updated_at: null,
    processing_stage: null,
    upload_progress: null,
    effective: {},
    ...patch,
  };
}

const fields = { sheet_number: 'A-101', sheet_title: 'Plan' };

/** A row in each state a first drop goes through, and the markers of the ones it leads to. */
export function warmTableProps(): FileTableProps {
  const files = [
    sample('pending', {}),
    sample('uploading', { status: 'uploading', upload_progress: 0.5 }),
    sample('processing', { status: 'processing', document_id: 'd' }),
    sample('review', {
      status: 'completed',
      extraction_method: 'text',
      metadata: fields,
      effective: fields,
      auto_fields: ['sheet_title'],
      pinned_fields: ['sheet_number'],
    }),
    sample('done', { status: 'completed', extraction_method: 'text', metadata: fields, effective: fields, auto_accepted: true }),
    sample('failed', { status: 'failed', error: 'failed' }),
  ];
  const none = () => {};
  return {
    files,
    selectedFileId: 'review',
    checkedIds: new Set(['done']),
    filterQuery: '',
    filenameTemplate: DEFAULT_FILENAME_TEMPLATE,
    prefixWidth: 3,
    prefixStart: 1,
    workflowRename: true,
    workflowExport: true,
    syncBusy: true,
    rulesEnabled: true,
    rulesRailOpen: false,
    onFileSelected: none,
    onToggleChecked: none,
    onToggleAll: none,
    onFilesReordered: none,
    onRetry: none,
    onClearFilter: none,
    onRowContextMenu: none,
    // Out of sight nothing is measured: room for every sample row, and more.
    unmeasuredHeight: files.length * 100,
  };
}

export function warmPreviewProps(): PreviewPaneProps {
  const none = () => {};
  return { document: null, captureActive: false, onLineClick: none, onError: none, onRotationChange: none };
}

/**
 * The viewer as the first viewing of a file shows it: its toolbar over the page on its way.
 * A document with no file, service document or path: the pane reads and fetches nothing for it.
 */
export function warmViewedPreviewProps(): PreviewPaneProps {
  return { ...warmPreviewProps(), document: { fileId: '', filename: 'sheet.pdf', status: 'completed', rotation: null } };
}

/**
 * The capture panel of a file on its way and of one to review (an auto-extracted field, a pinned
 * one, the output name). Out of sight nothing is typed or clicked: every operation does nothing.
 */
export function warmCaptureProps(): CapturePlaceProps[] {
  const none = () => {};
  const ops = new Proxy({} as WorkspaceOperations, { get: () => none });
  const view = createWorkspaceState();
  const place = (file: FileEntry, filenamePreview: string) => ({
    file,
    filenamePreview,
    hasNext: true,
    activeRules: DEFAULT_DATA_RULES,
    ops,
    view,
  });
  return [
    place(sample('uploading', { status: 'uploading', upload_progress: 0.5, local_path: '/uploading.pdf' }), ''),
    place(
      sample('review', {
        status: 'completed',
        document_id: 'd',
        extraction_method: 'text',
        metadata: fields,
        effective: fields,
        auto_fields: ['sheet_title'],
        pinned_fields: ['sheet_number'],
      }),
      'A-101 Plan.pdf',
    ),
  ];
}

/** The toolkit's controls that the toolbar shows only once there are files or one is viewed (see WorkspaceToolbar). */
export function ToolbarControlsWithFiles() {
  return (
    <Toolbar checkedValues={{ rules: [] }}>
      <Tooltip relationship="description" content="Remove">
        <ToolbarButton appearance="subtle" icon={<DeleteRegular />}>
          Remove
        </ToolbarButton>
      </Tooltip>
      <Button appearance="primary" icon={<ArrowExportRegular />}>
        Export
      </Button>
      <Button appearance="secondary" icon={<Spinner size="tiny" />}>
        Rename
      </Button>
      <Input
        size="small"
        appearance="filled-darker"
        contentBefore={<SearchRegular />}
        contentAfter={<Button size="small" appearance="transparent" icon={<DismissRegular />} />}
      />
      <Caption1>files</Caption1>
      <ToolbarToggleButton appearance="subtle" name="rules" value="open" icon={<PanelRightExpandRegular />}>
        Rules
      </ToolbarToggleButton>
    </Toolbar>
  );
}
