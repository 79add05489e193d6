// The file table alone on a page, fed by a list held in memory as the file store holds it
// (a reorder moves the list at once) and the workspace's own selection rules. The page
// records every callback in `window.__table` for the tests and the benchmark to read.
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { sessionFile } from '../../output/testFiles';
import type { FileEntry } from '../../pipeline';
import { FileTable } from '../../workspace/FileTable';
import * as sel from '../../workspace/selection';

const params = new URLSearchParams(location.search);
const rows = Number(params.get('rows') ?? 10_000);
const tableWidth = params.get('width');

/** A mixed list: names out of order, some blank titles, a few files still in progress or failed. */
export function makeFiles(count: number, from = 0): FileEntry[] {
  return Array.from({ length: count }, (_, k) => {
    const i = from + k;
    const n = (i * 7919) % Math.max(count, 1);
    const status = i % 50 === 7 ? 'processing' : i % 50 === 9 ? 'failed' : 'completed';
    const metadata = { sheet_number: `A-${n}`, sheet_title: i % 10 === 3 ? '' : `Plan ${n}` };
    const file = sessionFile(`f${i}`, {
      filename: `sheet-${String(n).padStart(5, '0')}.pdf`,
      local_path: `/plans/sheet-${n}.pdf`,
      status,
      error: status === 'failed' ? 'Upload failed' : undefined,
      metadata,
      sort_order: i,
    } as Parameters<typeof sessionFile>[1]);
    return { ...file, effective: metadata };
  });
}

type Call = [string, ...unknown[]];
const record: { calls: Call[]; order: string[] | null } = { calls: [], order: null };
const controls: { setFilter?(q: string): void; addFiles?(n: number): void } = {};
Object.assign(window, { __table: { record, controls, ready: false } });

function Harness() {
  const [files, setFiles] = useState(() => makeFiles(rows));
  const [selection, setSelection] = useState(sel.EMPTY_SELECTION);
  const [filterQuery, setFilter] = useState('');
  controls.setFilter = setFilter;
  controls.addFiles = (n) => setFiles((current) => [...current, ...makeFiles(n, current.length + 100_000)]);
  const ids = () => files.map((f) => f.id);
  return (
    <FluentProvider theme={webLightTheme} style={{ height: '100%', display: 'flex', flexDirection: 'column' }}>
      <input aria-label="Filter files" value={filterQuery} onChange={(e) => setFilter(e.target.value)} />
      <div style={{ flex: 1, minHeight: 0, width: tableWidth ? `${tableWidth}px` : undefined }}>
        <FileTable
          files={files}
          selectedFileId={selection.selectedFileId}
          checkedIds={selection.checkedIds}
          filterQuery={filterQuery}
          filenameTemplate="{prefix} {sheet_number} - {sheet_title}"
          prefixWidth={3}
          prefixStart={1}
          workflowRename
          workflowExport={false}
          syncBusy={false}
          rulesEnabled
          rulesRailOpen={false}
          onFileSelected={(file) => {
            record.calls.push(['view', file.id]);
            setSelection((s) => sel.viewFile(s, file.id));
          }}
          onToggleChecked={(id, position, shift) => {
            record.calls.push(['toggle', id, position, shift]);
            setSelection((s) => sel.toggleChecked(s, ids(), id, position, shift));
          }}
          onToggleAll={(all) => {
            record.calls.push(['toggleAll', all.length]);
            setSelection((s) => sel.toggleAllChecked(s, all));
          }}
          onFilesReordered={(order) => {
            record.calls.push(['reorder', order.length]);
            record.order = order;
            setFiles((current) => {
              const byId = new Map(current.map((f) => [f.id, f]));
              return order.map((id, position) => ({ ...(byId.get(id) as FileEntry), sort_order: position }));
            });
          }}
          onRetry={(id) => record.calls.push(['retry', id])}
          onClearFilter={() => {
            record.calls.push(['clearFilter']);
            setFilter('');
          }}
          onRowContextMenu={(file, x, y) => record.calls.push(['menu', file.id, x, y])}
        />
      </div>
    </FluentProvider>
  );
}

createRoot(document.getElementById('root')!).render(<Harness />);
(window as unknown as { __table: { ready: boolean } }).__table.ready = true;

// The benchmark runs on this page too; it hands its figures to whoever serves the page.
if (params.has('bench')) {
  void import('../../bench/fileTablePage').then(async ({ runFileTableBenchmark }) => {
    const figures = await runFileTableBenchmark();
    Object.assign(window, { __figures: figures });
    await fetch('/__figures', { method: 'POST', body: JSON.stringify(figures) }).catch(() => undefined);
  });
}
