// What is known of one session file: its names and places, its history, the PDF's own
// properties and its state in the pipeline; and putting its first name back on disk.
import {
  Button,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  Divider,
  makeStyles,
  Spinner,
  tokens,
  Tooltip,
} from '@fluentui/react-components';
import { ArrowUndo16Regular, FolderOpen16Regular } from '@fluentui/react-icons';
import { useEffect, useState } from 'react';
import { isInShell } from '../foundation/environment';
import { openWithSystem } from '../foundation/hostBridge';
import { FileStore } from '../pipeline';
import type { SessionFile } from '../store/sessionFiles';
import { CloseAction, GroupCaption, InfoRow, Mono } from './dialogParts';
import {
  folderOf,
  formatConfidence,
  formatFileSize,
  formatPageSize,
  formatPdfDate,
  formatRecordTime,
  nameDiffersOnDisk,
} from './fileInfoFormat';
import { usePdfProperties, type PdfPropertiesReader } from './pdfProperties';

export interface FileInfoDialogProps {
  file: SessionFile | null;
  open: boolean;
  onClose: () => void;
  /** Tests hand in their own reader. */
  readProperties?: PdfPropertiesReader;
}

export const RESTORE_MESSAGES = {
  restored: 'Filename restored to the original.',
  nothing: 'Nothing to restore.',
  failed: 'Could not restore the filename.',
} as const;

const useStyles = makeStyles({
  surface: { maxWidth: '520px' },
  reading: { display: 'flex', alignItems: 'center', gap: '8px', padding: '4px 0', color: tokens.colorNeutralForeground3 },
  message: {
    marginTop: '12px',
    padding: '8px 12px',
    borderRadius: tokens.borderRadiusMedium,
    backgroundColor: tokens.colorNeutralBackground3,
  },
});

export function FileInfoDialog({ file, open, onClose, readProperties }: FileInfoDialogProps) {
  const styles = useStyles();
  const shown = open && file !== null;
  const { properties, reading } = usePdfProperties(shown, file?.id, file?.local_path, readProperties);
  const [restoring, setRestoring] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  useEffect(() => setMessage(null), [open, file?.id]);

  if (!file) return null;
  const inShell = isInShell();

  const restore = async () => {
    setRestoring(true);
    try {
      const renamed = await FileStore.getState().restoreOriginalName(file.id);
      setMessage(renamed ? RESTORE_MESSAGES.restored : RESTORE_MESSAGES.nothing);
    } catch {
      setMessage(RESTORE_MESSAGES.failed);
    } finally {
      setRestoring(false);
    }
  };
  const showFolder = () => {
    if (file.local_path) openWithSystem(folderOf(file.local_path)).catch(() => {});
  };

  const p = properties ?? {};
  const pageSize = formatPageSize(p.pageWidth, p.pageHeight);
  const created = formatPdfDate(p.created);
  const modified = formatPdfDate(p.modified);

  return (
    <Dialog open={shown} modalType="modal" onOpenChange={(_, data) => !data.open && onClose()}>
      <DialogSurface className={styles.surface} data-dialog="file-info">
        <DialogBody>
          <DialogTitle action={<CloseAction />}>File info</DialogTitle>
          <DialogContent>
            <GroupCaption>Identity</GroupCaption>
            <InfoRow label="Name">{file.filename}</InfoRow>
            {file.original_filename && file.original_filename !== file.filename && (
              <InfoRow label="Original name">
                {file.original_filename}
                {inShell && nameDiffersOnDisk(file.local_path, file.original_filename) && (
                  <Tooltip content="Restore this filename on disk" relationship="description">
                    <Button
                      size="small"
                      appearance="subtle"
                      aria-label="Restore original filename"
                      disabled={restoring}
                      icon={restoring ? <Spinner size="extra-tiny" /> : <ArrowUndo16Regular />}
                      onClick={() => void restore()}
                    />
                  </Tooltip>
                )}
              </InfoRow>
            )}
            {file.local_path && (
              <InfoRow label="Location">
                <Mono>{file.local_path}</Mono>
                {inShell && (
                  <Tooltip content="Show in folder" relationship="label">
                    <Button size="small" appearance="subtle" icon={<FolderOpen16Regular />} onClick={showFolder} />
                  </Tooltip>
                )}
              </InfoRow>
            )}
            <InfoRow label="Renamed">{formatRecordTime(file.renamed_at)}</InfoRow>
            {file.exported_path && (
              <>
                <InfoRow label="Exported copy">
                  <Mono>{file.exported_path}</Mono>
                </InfoRow>
                <InfoRow label="Exported">{formatRecordTime(file.exported_at)}</InfoRow>
              </>
            )}

            <Divider />
            <GroupCaption>File</GroupCaption>
            <InfoRow label="Size">{formatFileSize(file.file_size)}</InfoRow>
            <InfoRow label="Pages">{file.pages ?? '—'}</InfoRow>
            {reading ? (
              <div className={styles.reading}>
                <Spinner size="extra-tiny" />
                Reading PDF…
              </div>
            ) : (
              <>
                {pageSize && <InfoRow label="Page size">{pageSize}</InfoRow>}
                {p.formatVersion && <InfoRow label="PDF version">{p.formatVersion}</InfoRow>}
                {p.producer && <InfoRow label="Producer">{p.producer}</InfoRow>}
                {p.creator && <InfoRow label="Creator">{p.creator}</InfoRow>}
                {created && <InfoRow label="Created">{created}</InfoRow>}
                {modified && <InfoRow label="Modified">{modified}</InfoRow>}
                {p.title && <InfoRow label="Title">{p.title}</InfoRow>}
                {p.author && <InfoRow label="Author">{p.author}</InfoRow>}
              </>
            )}

            <Divider />
            <GroupCaption>Pipeline</GroupCaption>
            <InfoRow label="Status">{file.status}</InfoRow>
            {file.extraction_method && <InfoRow label="Extraction">{file.extraction_method}</InfoRow>}
            {file.extraction_confidence !== null && (
              <InfoRow label="Confidence">{formatConfidence(file.extraction_confidence)}</InfoRow>
            )}
            {file.document_id && (
              <InfoRow label="Document ID">
                <Mono>{file.document_id}</Mono>
              </InfoRow>
            )}

            {message && (
              <div className={styles.message} role="status">
                {message}
              </div>
            )}
          </DialogContent>
          <DialogActions>
            <Button appearance="primary" onClick={onClose}>
              Done
            </Button>
          </DialogActions>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}
