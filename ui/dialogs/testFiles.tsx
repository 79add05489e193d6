// Session files for the dialogs' tests and test page, and the providers the unit tests mount in.
import { FluentProvider } from '@fluentui/react-components';
import { MotionBehaviourProvider } from '@fluentui/react-motion';
import type { ReactNode } from 'react';
import { LIGHT_THEME } from '../foundation/themes';
import { sessionFile as recordOf } from '../output/testFiles';
import type { ReleaseNote } from '../service/releases';
import type { SessionFile } from '../store/sessionFiles';

/** The theme, and no motion: the test document's animations reject when cancelled by an unmount. */
export function TestProviders({ children }: { children: ReactNode }) {
  return (
    <FluentProvider theme={LIGHT_THEME}>
      <MotionBehaviourProvider value="skip">{children}</MotionBehaviourProvider>
    </FluentProvider>
  );
}

/** A file as the dialogs see it: not yet uploaded, nothing extracted, unless told otherwise. */
export function sessionFile(fields: Partial<SessionFile> = {}): SessionFile {
  return recordOf('f1', {
    document_id: null,
    filename: 'scan 7.pdf',
    file_size: 2048,
    extraction_method: null,
    created_at: '2026-03-01T09:00:00.000Z',
    ...fields,
  });
}

export const TEST_RELEASE: ReleaseNote = {
  version: '0.6.1',
  date: '2025-03-01',
  headline: 'Faster renames',
  feature: true,
  summary: ['Renames run in the background.', 'The table remembers its order.'],
  url: 'https://lunvar.app/whats-new/0.6.1',
  embedUrl: 'https://lunvar.app/whats-new/0.6.1/embed',
};
