// Page-side file-table benchmark, run on the table's test page (e2e/fileTable/harness.html)
// with 10,000 rows: scrolling three rows a frame, jumps, a filter keystroke, a sort and the
// start of a drag, each timed to the frame after the page shows the result.

interface TablePage {
  controls: { setFilter(q: string): void };
  record: { order: string[] | null };
}

export interface FileTableFigures {
  rows: number;
  scrollFrameP95: number;
  scrollFrameMedian: number;
  jumpP95: number;
  filterMs: number[];
  sortMs: number[];
  dragStartMs: number[];
}

const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
/** The frame after the next: what was changed before it has been painted. */
const painted = async () => {
  await frame();
  return frame();
};

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function until(test: () => boolean): Promise<void> {
  for (let i = 0; i < 2000 && !test(); i++) await frame();
}

const round = (ms: number) => Math.round(ms * 10) / 10;

export async function runFileTableBenchmark(): Promise<FileTableFigures> {
  const page = (window as unknown as { __table: TablePage }).__table;
  const scroll = document.querySelector('[data-file-table]') as HTMLElement;
  const rows = () => scroll.querySelectorAll('[data-row-id]');
  await painted();

  // Three rows a frame for 300 frames.
  const intervals: number[] = [];
  let last = await frame();
  for (let i = 0; i < 300; i++) {
    scroll.scrollTop += 3 * 32;
    const now = await frame();
    intervals.push(now - last);
    last = now;
  }

  // Jumps to far places: from setting the offset to the frame that shows rows there.
  const jumps: number[] = [];
  for (let i = 0; i < 20; i++) {
    const target = ((i * 3637) % 9000) * 32 + 100;
    const start = performance.now();
    scroll.scrollTop = target;
    await until(() => {
      const row = [...rows()].find((r) => {
        const box = r.getBoundingClientRect();
        return box.top <= scroll.getBoundingClientRect().top + 100 && box.bottom >= scroll.getBoundingClientRect().top + 100;
      });
      return row !== undefined;
    });
    await painted();
    jumps.push(performance.now() - start);
  }
  scroll.scrollTop = 0;
  await painted();

  // A filter keystroke: the text changes, until the matching rows are painted.
  const filterMs: number[] = [];
  for (const text of ['sheet-0', 'sheet-01', '', 'plan 9', '']) {
    const start = performance.now();
    page.controls.setFilter(text);
    const want = text === '' ? 'f0' : null;
    await until(() => {
      const first = rows()[0];
      if (!first) return scroll.textContent?.includes('No files match') ?? false;
      if (want) return first.getAttribute('data-row-id') === want && rows().length > 20;
      return (first.textContent ?? '').toLowerCase().includes(text);
    });
    await painted();
    filterMs.push(performance.now() - start);
  }

  // A sort by a column, until the new first row is painted.
  const sortMs: number[] = [];
  for (const column of ['file', 'file', 'sheet_title', 'sheet_number']) {
    const before = page.record.order;
    const button = scroll.querySelector(`[data-sort="${column}"]`) as HTMLElement;
    const start = performance.now();
    button.click();
    await until(() => {
      const order = page.record.order;
      return order !== before && order !== null && rows()[0]?.getAttribute('data-row-id') === order[0];
    });
    await painted();
    sortMs.push(performance.now() - start);
  }

  // The start of a drag: a press on a handle and a move past 5 px, until the lifted row is painted.
  const dragStartMs: number[] = [];
  for (let i = 0; i < 5; i++) {
    const row = rows()[3 + i] as HTMLElement;
    const handle = row.querySelector('[data-drag-handle]') as HTMLElement;
    const box = handle.getBoundingClientRect();
    const at = { clientX: box.left + box.width / 2, clientY: box.top + box.height / 2, bubbles: true, isPrimary: true, button: 0, buttons: 1, pointerId: 1 };
    handle.dispatchEvent(new PointerEvent('pointerdown', at));
    const start = performance.now();
    document.dispatchEvent(new PointerEvent('pointermove', { ...at, clientY: at.clientY + 12 }));
    await until(() => getComputedStyle(row).opacity === '0.7');
    await painted();
    dragStartMs.push(performance.now() - start);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true }));
    document.dispatchEvent(new PointerEvent('pointerup', { ...at, buttons: 0 }));
    await painted();
  }

  return {
    rows: Number(scroll.getAttribute('aria-rowcount')) - 1,
    scrollFrameP95: round(percentile(intervals, 95)),
    scrollFrameMedian: round(percentile(intervals, 50)),
    jumpP95: round(percentile(jumps, 95)),
    filterMs: filterMs.map(round),
    sortMs: sortMs.map(round),
    dragStartMs: dragStartMs.map(round),
  };
}
