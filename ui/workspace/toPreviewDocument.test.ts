import { expect, it } from 'vitest';
import { sessionFile } from '../output/testFiles';
import { toPreviewDocument } from './toPreviewDocument';

it.each([
  [
    'a processed file',
    sessionFile('f1', { document_id: 'doc-9', local_path: '/d/a.pdf', filename: 'a.pdf', rotation: 90 }),
    { documentId: 'doc-9', fileId: 'f1', filename: 'a.pdf', status: 'completed', localPath: '/d/a.pdf', rotation: 90 },
  ],
  [
    'a file the service does not know yet, without a path',
    sessionFile('f2', { document_id: null, status: 'pending', filename: 'b.pdf' }),
    { fileId: 'f2', filename: 'b.pdf', status: 'pending', rotation: null },
  ],
])('builds the preview record of %s', (_, file, expected) => {
  expect(toPreviewDocument(file)).toStrictEqual(expected);
});
