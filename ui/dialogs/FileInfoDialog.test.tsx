import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../foundation/fakeBridge';
import { FileStore } from '../pipeline';
import type { SessionFile } from '../store/sessionFiles';
import { FileInfoDialog, RESTORE_MESSAGES } from './FileInfoDialog';
import type { PdfProperties, PdfPropertiesReader } from './pdfProperties';
import { sessionFile, TestProviders } from './testFiles';

let bridge: FakeBridge | undefined;
const realRestore = FileStore.getState().restoreOriginalName;

afterEach(() => {
  cleanup();
  bridge?.uninstall();
  bridge = undefined;
  FileStore.setState({ restoreOriginalName: realRestore });
  vi.restoreAllMocks();
});

const never: PdfPropertiesReader = () => new Promise(() => {});

function show(file: SessionFile | null, read: PdfPropertiesReader = never, open = true) {
  const onClose = vi.fn();
  const ui = (f: SessionFile | null, o: boolean) => (
    <TestProviders>
      <FileInfoDialog file={f} open={o} onClose={onClose} readProperties={read} />
    </TestProviders>
  );
  const view = render(ui(file, open));
  return { onClose, rerender: (f: SessionFile | null, o = true) => view.rerender(ui(f, o)) };
}

/** Label → value text of every row shown. */
function rows(): Record<string, string> {
  return Object.fromEntries(
    Array.from(document.querySelectorAll<HTMLElement>('[data-info-row]')).map((row) => [
      row.dataset.infoRow!,
      row.lastElementChild!.textContent,
    ]),
  );
}

const renamed = {
  filename: 'A-101 Floor Plan.pdf',
  original_filename: 'scan 7.pdf',
  local_path: '/home/ann/plans/A-101 Floor Plan.pdf',
  renamed_at: '2026-03-01T10:00:00.000Z',
};

describe('FileInfoDialog rows', () => {
  it.each<[string, Partial<SessionFile>, Record<string, string | undefined>]>([
    [
      'a fresh file',
      { file_size: 1536, pages: null, status: 'pending' },
      { Name: 'scan 7.pdf', Renamed: '—', Size: '2 KB', Pages: '—', Status: 'pending', 'Original name': undefined, Location: undefined, Confidence: undefined, 'Document ID': undefined },
    ],
    [
      'a renamed, exported, extracted file',
      {
        ...renamed,
        exported_path: '/out/A-101.pdf',
        exported_at: 'when it was',
        extraction_method: 'ocr',
        extraction_confidence: 0.875,
        document_id: 'doc-9',
        pages: 3,
      },
      {
        'Original name': 'scan 7.pdf',
        Location: '/home/ann/plans/A-101 Floor Plan.pdf',
        Renamed: new Date(renamed.renamed_at).toLocaleString(),
        'Exported copy': '/out/A-101.pdf',
        Exported: 'when it was',
        Pages: '3',
        Extraction: 'ocr',
        Confidence: '88%',
        'Document ID': 'doc-9',
      },
    ],
    ['a confidence of 0', { extraction_confidence: 0 }, { Confidence: '0%' }],
    ['an original name equal to the name', { original_filename: 'scan 7.pdf' }, { 'Original name': undefined }],
  ])('%s', (_, fields, expected) => {
    show(sessionFile(fields));
    const shown = rows();
    for (const [label, value] of Object.entries(expected)) expect(shown[label], label).toBe(value);
  });

  it('shows nothing without a file', () => {
    show(null);
    expect(document.querySelector('[data-dialog]')).toBeNull();
  });
});

describe('FileInfoDialog buttons', () => {
  const restoreButton = () => screen.queryByRole('button', { name: 'Restore original filename' });
  const folderButton = () => screen.queryByRole('button', { name: 'Show in folder' });

  it.each<[string, boolean, Partial<SessionFile>, boolean, boolean]>([
    ['in a browser', false, renamed, false, false],
    ['in the host, renamed on disk', true, renamed, true, true],
    ['in the host, first name back on disk', true, { ...renamed, local_path: '/home/ann/plans/scan 7.pdf' }, false, true],
    ['in the host, no local file', true, { ...renamed, local_path: null }, false, false],
  ])('%s: restore %s, folder %s', (_, inShell, fields, restore, folder) => {
    if (inShell) bridge = installFakeBridge();
    show(sessionFile(fields));
    expect(!!restoreButton()).toBe(restore);
    expect(!!folderButton()).toBe(folder);
  });

  it('opens the folder of the file', async () => {
    bridge = installFakeBridge({ 'plugin:shell|open': null });
    show(sessionFile(renamed));
    fireEvent.click(folderButton()!);
    await waitFor(() => expect(bridge!.calls).toContainEqual({ cmd: 'plugin:shell|open', args: { path: '/home/ann/plans/' } }));
  });

  it.each([
    ['renamed back', () => Promise.resolve(true), RESTORE_MESSAGES.restored],
    ['nothing to do', () => Promise.resolve(false), RESTORE_MESSAGES.nothing],
    ['a failure', () => Promise.reject(new Error('EACCES')), RESTORE_MESSAGES.failed],
  ])('restore: %s', async (_, answer, message) => {
    bridge = installFakeBridge();
    const restore = vi.fn(answer);
    FileStore.setState({ restoreOriginalName: restore });
    const { rerender } = show(sessionFile(renamed));
    fireEvent.click(restoreButton()!);
    expect(restore).toHaveBeenCalledWith('f1');
    expect(await screen.findByText(message)).toBeTruthy();
    // The message belongs to this opening.
    rerender(sessionFile(renamed), false);
    rerender(sessionFile(renamed), true);
    expect(screen.queryByText(message)).toBeNull();
  });
});

describe('FileInfoDialog PDF properties', () => {
  const letter: PdfProperties = {
    formatVersion: '1.7',
    producer: 'pdf-lib',
    creator: 'CAD',
    created: 'D:20240115093000',
    modified: 'garbled',
    title: 'Floor plan',
    author: 'Ann',
    pageWidth: 612,
    pageHeight: 792,
  };
  const withPath = (id: string, path: string) => sessionFile({ id, local_path: path });

  it('shows what the PDF says of itself', async () => {
    show(withPath('f1', '/p/a.pdf'), async () => letter);
    await screen.findByText('8.5" × 11.0"');
    expect(rows()).toMatchObject({
      'PDF version': '1.7',
      Producer: 'pdf-lib',
      Creator: 'CAD',
      Created: new Date(2024, 0, 15, 9, 30).toLocaleString(),
      Modified: 'garbled',
      Title: 'Floor plan',
      Author: 'Ann',
    });
  });

  it('a failed read shows no property rows and no error', async () => {
    show(withPath('f1', '/p/a.pdf'), () => Promise.reject(new Error('Invalid PDF structure')));
    await waitFor(() => expect(screen.queryByText('Reading PDF…')).toBeNull());
    expect(Object.keys(rows()).sort()).toEqual(['Name', 'Pages', 'Renamed', 'Size', 'Status', 'Location'].sort());
  });

  it('a reading overtaken by another file or by closing writes nothing', async () => {
    const pending = new Map<string, (p: PdfProperties) => void>();
    const read: PdfPropertiesReader = (path) => new Promise((resolve) => pending.set(path, resolve));
    const { rerender } = show(withPath('f1', '/p/a.pdf'), read);
    expect(screen.getByText('Reading PDF…')).toBeTruthy();
    rerender(withPath('f2', '/p/b.pdf'));
    await act(async () => pending.get('/p/a.pdf')!({ ...letter, producer: 'from a' }));
    expect(screen.getByText('Reading PDF…')).toBeTruthy();
    await act(async () => pending.get('/p/b.pdf')!({ ...letter, producer: 'from b' }));
    expect(rows().Producer).toBe('from b');

    // Closed while reading; the late answer must not show in the next opening.
    pending.clear();
    rerender(withPath('f3', '/p/c.pdf'));
    rerender(withPath('f3', '/p/c.pdf'), false);
    await act(async () => pending.get('/p/c.pdf')!({ ...letter, producer: 'stale' }));
    rerender(withPath('f3', '/p/c.pdf'), true);
    expect(screen.getByText('Reading PDF…')).toBeTruthy();
    expect(screen.queryByText('stale')).toBeNull();
  });
});
