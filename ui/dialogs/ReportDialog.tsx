// Telling the service that a file's sheet number or title was read wrongly.
import {
  Button,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  makeStyles,
  MessageBar,
  MessageBarBody,
  Spinner,
} from '@fluentui/react-components';
import { useState } from 'react';
import type { SessionFile } from '../store/sessionFiles';
import { CloseAction } from './dialogParts';
import { useOpenDialogRegistration } from './openDialogs';
import { sendReport, takenReport, type ReportDeps } from './reportFile';

export interface ReportDialogProps {
  file: SessionFile | null;
  open: boolean;
  onClose: () => void;
  /** Tests hand in their own service and store. */
  deps?: ReportDeps;
}

export const REPORT_TEXT =
  'Report this sheet when Lunvar got the sheet number or title wrong. You give us permission to review your PDF and use it in testing to help improve Lunvar, and this file\'s credit will be refunded.';

const useStyles = makeStyles({ surface: { maxWidth: '460px' } });

export function ReportDialog({ file, open, onClose, deps }: ReportDialogProps) {
  const styles = useStyles();
  const shown = open && file !== null;
  useOpenDialogRegistration('report', shown);
  const [busy, setBusy] = useState(false);
  if (!file) return null;

  // A report the service took counts even when recording it on the file failed.
  const taken = takenReport(file.document_id);
  const reported = !!file.reported_at || !!taken;
  const refunded = file.reported_at ? !!file.refunded_at : !!taken?.refunded_at;

  const confirm = async () => {
    if (!file.document_id) return;
    setBusy(true);
    try {
      await sendReport(file, deps);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={shown} modalType="modal" onOpenChange={(_, data) => !data.open && onClose()}>
      <DialogSurface className={styles.surface} data-dialog="report">
        <DialogBody>
          <DialogTitle action={<CloseAction />}>Report this file</DialogTitle>
          <DialogContent>
            {reported ? (
              <MessageBar intent="success">
                <MessageBarBody>
                  {refunded ? 'Reported — thanks. This file\'s credit was refunded.' : 'Reported — thanks for the feedback.'}
                </MessageBarBody>
              </MessageBar>
            ) : (
              REPORT_TEXT
            )}
          </DialogContent>
          <DialogActions>
            {reported ? (
              <Button appearance="primary" onClick={onClose}>
                Done
              </Button>
            ) : (
              <>
                <Button appearance="secondary" disabled={busy} onClick={onClose}>
                  Cancel
                </Button>
                <Button
                  appearance="primary"
                  disabled={busy}
                  icon={busy ? <Spinner size="extra-tiny" /> : undefined}
                  onClick={() => void confirm()}
                >
                  {busy ? 'Reporting…' : 'Confirm'}
                </Button>
              </>
            )}
          </DialogActions>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}
