// The workspace's flows over the real file store and a host whose disk refuses a path that is
// not there: a rename must never pull a file from under its queued upload.
import { afterEach, expect, it, vi } from 'vitest';
import { openTestSession } from '../pipeline/testSession';
import { createWorkspaceOperations, type HostOps } from './workspaceOperations';
import { createWorkspaceState } from './workspaceState';

vi.mock('../store/hostDatabase', () => ({ openHostDatabase: async () => globalThis.__pipelineDatabase }));

afterEach(() => vi.restoreAllMocks());

function gate() {
  let open!: () => void;
  const promise = new Promise<void>((resolve) => (open = resolve));
  return { promise, open };
}

it('a queued file is not renamed, and its upload then reads the file it was given', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const s = await openTestSession();
  await s.state().initialize();
  const disk = new Set(Array.from({ length: 7 }, (_, i) => `/d/scan${i + 1}.pdf`));
  const held: Array<() => void> = [];
  const present = (path: unknown) => {
    if (!disk.has(path as string)) throw `No such file or directory: ${path}`;
  };
  s.bridge!.reply('plugin:fs|exists', ({ path }) => disk.has(path as string));
  s.bridge!.reply('plugin:fs|read_dir', () => [...disk].map((p) => ({ name: p.slice(3), isFile: true, isDirectory: false })));
  s.bridge!.reply('plugin:fs|rename', ({ oldPath, newPath }) => {
    present(oldPath);
    disk.delete(oldPath as string);
    disk.add(newPath as string);
    return null;
  });
  s.bridge!.reply('file_size', ({ path }) => {
    present(path);
    const wait = gate();
    held.push(wait.open);
    return wait.promise.then(() => 1024);
  });
  s.bridge!.reply('upload_file', ({ path }) => (present(path), null));

  const view = createWorkspaceState();
  const ops = createWorkspaceOperations({
    files: s.store,
    credits: { getState: () => ({ balance: null, low: false }) },
    view,
    notify: () => undefined,
    preview: () => null,
    capture: () => null,
    focusRow: () => undefined,
    host: { isInShell: () => true } as HostOps,
    updater: { getState: () => ({ updateReady: null, checkState: 'idle' }), checkForUpdates: async () => {} },
    markReleasesSeen: async () => {},
    later: () => undefined,
    nextFrame: () => undefined,
  });

  const adding = ops.addFilesFromPaths([...disk]);
  await vi.waitFor(() => expect(held).toHaveLength(6));
  const queued = s.state().files[6];
  expect(queued.status).toBe('pending');
  // The user names the waiting file and renames it, by the toolbar and then with Rename All.
  await s.state().setFileMetadataField(queued.id, 'sheet_number', 'A-107');
  ops.viewFile(queued.id);
  await ops.renameTargets('selection');
  await ops.renameTargets('all');
  expect(disk.has('/d/scan7.pdf')).toBe(true);

  let done = false;
  void adding.then(() => (done = true));
  while (!done) {
    held.shift()?.();
    await new Promise((r) => setTimeout(r, 0));
  }
  expect(s.file(queued.id)).toMatchObject({ status: 'processing', local_path: '/d/scan7.pdf' });
  expect(s.state().files.every((f) => f.status === 'processing')).toBe(true);
});
