import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { DndContext } from '@dnd-kit/core';
import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { sessionFile } from '../output/testFiles';
import type { FileEntry } from '../pipeline';
import type { SessionFile } from '../store/sessionFiles';
import { FileTableRow, sameRow, type FileTableRowProps } from './FileTableRow';
import { useFileTableStyles } from './fileTableStyles';

const naming = { filenameTemplate: '{prefix} {sheet_number}', prefixWidth: 3, prefixStart: 1 };
const ready: Partial<SessionFile> = { status: 'completed', metadata: { sheet_number: 'A1' }, local_path: '/d/001 A1.pdf' };

function entry(fields: Partial<SessionFile>): FileEntry {
  const file = sessionFile('f', { ...ready, ...fields });
  return { ...file, effective: file.metadata };
}

// Its copy recorded under the name the table shows: nothing to export.
const exported = entry({ exported_path: '/o/001 A1.pdf', rotation: 0 });
const neverExported = entry({});

function rowProps(file: FileEntry, overrides: Partial<FileTableRowProps> = {}): FileTableRowProps {
  return {
    styles: {} as FileTableRowProps['styles'],
    file,
    position: 0,
    row: 0,
    viewed: false,
    checked: false,
    dragDisabled: false,
    tabStop: false,
    naming,
    rulesRailOpen: false,
    rulesEnabled: false,
    gridTemplate: '1fr',
    width: 800,
    top: 0,
    offset: 0,
    dragging: false,
    actions: { view: vi.fn(), toggle: vi.fn(), retry: vi.fn(), contextMenu: vi.fn() },
    measure: vi.fn(),
    workflowRename: true,
    workflowExport: true,
    syncBusy: false,
    ...overrides,
  };
}

describe('sameRow', () => {
  it.each<[string, FileEntry, Partial<FileTableRowProps>, boolean]>([
    ['the same props', exported, {}, true],
    ['a sync starting, the copy up to date', exported, { syncBusy: true }, true],
    ['a sync starting, the copy to write', neverExported, { syncBusy: true }, false],
    ['a sync starting, a row not ready', entry({ auto_fields: ['sheet_number'] }), { syncBusy: true }, true],
    ['a sync starting and the row checked', exported, { syncBusy: true, checked: true }, false],
    ['another file entry', exported, { file: { ...exported } }, false],
    ['another naming', exported, { naming: { ...naming } }, false],
  ])('%s: %s', (_, file, change, same) => {
    const before = rowProps(file);
    expect(sameRow(before, { ...before, ...change })).toBe(same);
  });
});

describe('FileTableRow', () => {
  afterEach(cleanup);

  function Row(props: { file: FileEntry; syncBusy: boolean }) {
    const styles = useFileTableStyles();
    return <FileTableRow {...rowProps(props.file, { styles, syncBusy: props.syncBusy })} />;
  }
  const show = (file: FileEntry, syncBusy: boolean) => (
    <FluentProvider theme={webLightTheme}>
      <DndContext>
        <Row file={file} syncBusy={syncBusy} />
      </DndContext>
    </FluentProvider>
  );

  it('shows a sync on the rows it changes, and the copies it leaves as up to date', () => {
    const pending = render(show(neverExported, false));
    expect(screen.getByLabelText('Export pending')).toBeTruthy();
    pending.rerender(show(neverExported, true));
    expect(screen.getByLabelText('Syncing…')).toBeTruthy();
    expect(screen.queryByLabelText('Export pending')).toBeNull();
    pending.rerender(show(neverExported, false));
    expect(screen.getByLabelText('Export pending')).toBeTruthy();
    pending.unmount();

    const done = render(show(exported, false));
    done.rerender(show(exported, true));
    expect(screen.getByLabelText('Up to date')).toBeTruthy();
    expect(screen.queryByLabelText('Syncing…')).toBeNull();
    expect(screen.getByText('A1')).toBeTruthy();
    expect(screen.getByText('001 A1.pdf')).toBeTruthy();
  });
});

describe('the progress bar of a file in work', () => {
  afterEach(cleanup);

  function Row({ file }: { file: FileEntry }) {
    const styles = useFileTableStyles();
    return <FileTableRow {...rowProps(file, { styles })} />;
  }

  it.each<[string, Partial<SessionFile>, string | null, string | null]>([
    ['an upload under way shows its share', { status: 'uploading', upload_progress: 0.42 }, '0.42', '42%'],
    ['an upload not yet started shows none of it', { status: 'uploading', upload_progress: null }, '0', '0%'],
    ['a share past the end is shown full', { status: 'uploading', upload_progress: 1.5 }, '1', '100%'],
    ['processing shows that it goes on, with no share', { status: 'processing', processing_stage: 'reading' }, null, null],
  ])('%s', (_, fields, now, width) => {
    render(
      <FluentProvider theme={webLightTheme}>
        <DndContext>
          <Row file={entry(fields)} />
        </DndContext>
      </FluentProvider>,
    );
    const bar = screen.getByRole('progressbar');
    expect(bar.getAttribute('aria-valuenow')).toBe(now);
    expect(bar.style.getPropertyValue('--lunvar-progress-share') || null).toBe(width);
  });
});
