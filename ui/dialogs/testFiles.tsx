// Session files for the dialogs' tests and test page, and the providers the unit tests mount in.
import { FluentProvider } from '@fluentui/react-components';
import { MotionBehaviourProvider } from '@fluentui/react-motion';
import type { ReactNode } from 'react';
import { LIGHT_THEME } from '../foundation/themes';
import type { SessionFile } from '../store/sessionFiles';

/** The theme, and no motion: the test document's animations reject when cancelled by an unmount. */
export function TestProviders({ children }: { children: ReactNode }) {
  return (
    <FluentProvider theme={LIGHT_THEME}>
      <MotionBehaviourProvider value="skip">{children}</MotionBehaviourProvider>
    </FluentProvider>
  );
}

export function sessionFile(fields: Partial<SessionFile> = {}): SessionFile {
  return {
    id: 'f1',
    document_id: null,
    local_path: null,
    filename: 'scan 7.pdf',
    sort_order: 0,
    status: 'completed',
    file_size: 2048,
    pages: 1,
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
    created_at: '2026-03-01T09:00:00.000Z',
    updated_at: null,
    processing_stage: null,
    upload_progress: null,
    ...fields,
  };
}
