import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import type { FileTableProps } from './FileTable';
import { FileTable } from './FileTable';
import { warmTableProps } from './warmUp';

// Which rows' drag handles were drawn, by file id.
const handles = vi.hoisted(() => [] as string[]);
vi.mock('@dnd-kit/core', async (original) => {
  const dnd = await original<typeof import('@dnd-kit/core')>();
  return {
    ...dnd,
    useDraggable: (args: Parameters<typeof dnd.useDraggable>[0]) => {
      handles.push(String(args.id));
      return dnd.useDraggable(args);
    },
  };
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('FileTable', () => {
  it('draws again only the row whose file changed, its drag handle included', async () => {
    // A page with room for the rows: happy-dom lays nothing out.
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(1200);
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 1200, 32));
    const props: FileTableProps = { ...warmTableProps(), syncBusy: false };
    const view = render(<FileTable {...props} />);
    await act(async () => {
      await new Promise((done) => setTimeout(done, 50));
    });
    expect(new Set(handles).size).toBe(props.files.length);

    // The end of an export: one file's copy recorded, a new list with the others as they were.
    handles.length = 0;
    const files = props.files.map((f) => (f.id === 'done' ? { ...f, exported_path: '/o/done.pdf' } : f));
    view.rerender(<FileTable {...props} files={files} />);
    await act(async () => {
      await new Promise((done) => setTimeout(done, 50));
    });
    expect(handles.length).toBeGreaterThan(0);
    expect(new Set(handles)).toEqual(new Set(['done']));
  });
});
