// What the dialogs' page does inside the real program: the file info of a real PDF on disk,
// kept in the host's own session database, and putting its first name back on disk. The
// result goes to the test program's probe command.
import { FluentProvider } from '@fluentui/react-components';
import { createRoot } from 'react-dom/client';
import { FileInfoDialog } from '../../dialogs/FileInfoDialog';
import { invoke } from '../../foundation/bridge';
import { LIGHT_THEME } from '../../foundation/themes';
import { FileStore, useFileStore } from '../../pipeline';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function until<T>(what: string, test: () => T | null | undefined | false, limitMs = 30_000): Promise<T> {
  const start = performance.now();
  for (;;) {
    const value = test();
    if (value) return value;
    if (performance.now() - start > limitMs) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

function rows(): Record<string, string> {
  return Object.fromEntries(
    Array.from(document.querySelectorAll<HTMLElement>('[data-info-row]'), (row) => [
      row.dataset.infoRow!,
      row.lastElementChild!.textContent ?? '',
    ]),
  );
}

const restoreButton = () => document.querySelector<HTMLButtonElement>('button[aria-label="Restore original filename"]');

function Shown({ id }: { id: string }) {
  const file = useFileStore((s) => s.files.find((f) => f.id === id) ?? null);
  return <FileInfoDialog file={file} open onClose={() => {}} />;
}

export async function runHostScenario(query: URLSearchParams): Promise<void> {
  const report = (result: Record<string, unknown>) => invoke('dialogs_probe_report', result);
  try {
    const path = query.get('path') ?? '';
    const original = query.get('original') ?? '';
    const store = FileStore.getState();
    await store.initialize();
    const [entry] = await store.addFileEntries([{ name: path.slice(path.lastIndexOf('/') + 1), localPath: path }]);
    if (!entry) throw new Error('the file was not added');
    // As a rename by the program leaves the record; the page count is the service's.
    await FileStore.getState().updateFile(entry.id, {
      original_filename: original,
      renamed_at: new Date().toISOString(),
      pages: 1,
    });
    createRoot(document.getElementById('root')!).render(
      <FluentProvider theme={LIGHT_THEME}>
        <Shown id={entry.id} />
      </FluentProvider>,
    );
    await until('the PDF properties', () => rows()['Page size']);
    const before = rows();
    const offered = !!restoreButton();
    restoreButton()?.click();
    const message = await until('the restore message', () => document.querySelector('[role="status"]')?.textContent);
    const after = FileStore.getState().files.find((f) => f.id === entry.id);
    await sleep(50);
    report({
      ok: true,
      rows: before,
      offered,
      message,
      offeredAfter: !!restoreButton(),
      nameAfter: rows().Name,
      local_path: after?.local_path ?? null,
      filename: after?.filename ?? null,
    });
  } catch (err) {
    report({ ok: false, error: String(err), rows: rows() });
  }
}
