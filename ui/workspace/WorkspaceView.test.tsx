import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import type { FileDropHandlers } from '../foundation/fileIntake';

const calls: string[] = [];
const drop = vi.hoisted(() => ({ handlers: null as FileDropHandlers | null, stop: vi.fn(), resolve: null as null | (() => void) }));
const handlers = vi.hoisted(() => ({ rename: [] as unknown[], export: [] as unknown[] }));

vi.mock('../dialogs/startUpdater', () => ({
  startUpdater: () => calls.push('startUpdater'),
  checkForUpdates: vi.fn(async () => {}),
  installUpdate: vi.fn(async () => {}),
}));
vi.mock('../service/usageEvents', () => ({ installEventFlush: () => calls.push('installEventFlush') }));
vi.mock('../service/releases', async (original) => ({
  ...(await original<typeof import('../service/releases')>()),
  seedLastSeenVersion: async () => void calls.push('seedLastSeenVersion'),
  loadReleases: async () => void calls.push('loadReleases'),
  markReleasesSeen: vi.fn(async () => {}),
}));
vi.mock('../foundation/fileIntake', () => ({
  chooseFilesToAdd: vi.fn(async () => []),
  subscribeFileDrop: (h: FileDropHandlers) => {
    drop.handlers = h;
    // Settles only when the test says so: the subscription is asynchronous.
    return new Promise((resolve) => (drop.resolve = () => resolve(drop.stop)));
  },
}));
vi.mock('../pipeline', async (original) => {
  const real = await original<typeof import('../pipeline')>();
  return {
    ...real,
    setAutoRenameFailureHandler: (h: unknown) => handlers.rename.push(h),
    setAutoExportFailureHandler: (h: unknown) => handlers.export.push(h),
  };
});

// happy-dom's animations reject when a toast unmounts mid-animation; without the Web
// Animations API the toolkit skips animating.
Object.defineProperty(Element.prototype, 'animate', { value: undefined, configurable: true });

const { FileStore } = await import('../pipeline');
const { WorkspaceView } = await import('./WorkspaceView');

function show() {
  return render(
    <FluentProvider theme={webLightTheme}>
      <WorkspaceView />
    </FluentProvider>,
  );
}

beforeEach(() => {
  calls.length = 0;
  handlers.rename.length = 0;
  handlers.export.length = 0;
  drop.stop.mockClear();
  FileStore.setState({ initialize: async () => void calls.push('initialize') });
});
afterEach(cleanup);

describe('WorkspaceView', () => {
  it('starts the session, the updater, the event flush and the release notes, in that order', async () => {
    show();
    await act(async () => {});
    expect(calls).toEqual(['initialize', 'startUpdater', 'installEventFlush', 'seedLastSeenVersion', 'loadReleases']);
  });

  it('shows automatic failures as toasts while shown, and lets go of the handlers when gone', async () => {
    const view = show();
    expect(handlers.rename).toHaveLength(1);
    const onRename = handlers.rename[0] as (count: number, message: string) => void;
    const onExport = handlers.export[0] as (count: number, message: string) => void;
    act(() => onRename(1, 'File is locked'));
    act(() => onExport(3, 'Disk full'));
    await screen.findByText('Auto-rename: 1 file failed');
    expect(screen.getByText('File is locked')).toBeTruthy();
    await screen.findByText('Auto-export: 3 files failed');
    view.unmount();
    expect(handlers.rename.at(-1)).toBeNull();
    expect(handlers.export.at(-1)).toBeNull();
  });

  it('shows the drop overlay while files are dragged over, and cancels a late subscription on unmount', async () => {
    const view = show();
    act(() => drop.handlers!.onEnter!());
    expect(screen.getByText('Drop PDF files here')).toBeTruthy();
    act(() => drop.handlers!.onLeave!());
    expect(screen.queryByText('Drop PDF files here')).toBeNull();
    view.unmount();
    expect(drop.stop).not.toHaveBeenCalled();
    await act(async () => drop.resolve!());
    expect(drop.stop).toHaveBeenCalledTimes(1);
  });
});
