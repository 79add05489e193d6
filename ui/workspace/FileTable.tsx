// The list of session files: a virtualised grid with a sticky header, its own keys, one-time
// sorting by a column and reordering by dragging a row's handle. It keeps no session data:
// the list, the selection and the filter come in as props and every change goes out through
// the callbacks.
import {
  useCallback,
  useDeferredValue,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FocusEvent as ReactFocusEvent,
  type KeyboardEvent,
} from 'react';
import { Button, mergeClasses } from '@fluentui/react-components';
import {
  DndContext,
  PointerSensor,
  useSensor,
  useSensors,
  type DragMoveEvent,
  type DragStartEvent,
  type Modifier,
} from '@dnd-kit/core';
import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import { isMacUserAgent } from '../foundation/environment';
import type { FileEntry } from '../pipeline';
import type { Naming } from './derivedValues';
import { closestRow, movedByPosition, movedOrder, rowShift } from './dragOrder';
import {
  COLUMNS,
  columnWidths,
  effectiveWidths,
  gridTemplate,
  initialTableWidth,
  widthChanged,
  type ColumnId,
  type ColumnWidths,
} from './fileTableColumns';
import { filterMatcher, isFilterActive } from './fileTableFilter';
import { tableKeyAction } from './fileTableKeys';
import { FileTableRow, type RowActions } from './FileTableRow';
import { FileTableHeader, type HeaderActions } from './FileTableHeader';
import { nextDirection, sortedIds, type LastSort } from './fileTableSort';
import { ROW_HEIGHT, useFileTableStyles } from './fileTableStyles';
import { focusRow } from './focusRow';
import { pointerDrag } from './pointerDrag';
import { afterNextPaint } from './shownAfterPaint';

export interface FileTableProps extends Naming {
  files: FileEntry[];
  selectedFileId: string | null;
  checkedIds: ReadonlySet<string>;
  filterQuery: string;
  workflowRename: boolean;
  workflowExport: boolean;
  syncBusy: boolean;
  rulesEnabled: boolean;
  rulesRailOpen: boolean;
  onFileSelected(file: FileEntry): void;
  onToggleChecked(id: string, position: number, shift: boolean): void;
  onToggleAll(ids: string[]): void;
  onFilesReordered(ids: string[]): void;
  onRetry(id: string): void;
  onClearFilter(): void;
  onRowContextMenu(file: FileEntry, x: number, y: number): void;
  /** The height to draw rows for before the list is measured (drawn out of sight, say); none by default. */
  unmeasuredHeight?: number;
  /** Told once, in the commit that first puts rows in the page (see `stage`). */
  onRowsDrawn?(): void;
}

interface VisibleRow {
  file: FileEntry;
  position: number;
}

interface DragState {
  id: string;
  /** Index of the dragged row among the (unfiltered) rows. */
  row: number;
  size: number;
  delta: number;
  /** The row it would land on; -1 while the pointer is outside the table. */
  over: number;
  /** Dropped and waiting for the reordered list to be drawn. */
  dropped: boolean;
}

const OVERSCAN = 12;
const DROP_HOLD_MS = 1000;

/** Dragged rows move up and down only. */
const verticalOnly: Modifier = ({ transform }) => ({ ...transform, x: 0 });
// The same values at every drawing, so the drag context does not take each one as a change.
const MODIFIERS = [verticalOnly];
const AUTO_SCROLL = { threshold: { x: 0, y: 0.15 } };
// One object for good: the toolkit keeps its sensors, and so the context every row's drag
// handle reads, only while the options are the same object; a new one each render would draw
// every shown handle again whenever the table is drawn.
const POINTER_OPTIONS = { activationConstraint: { distance: 5 } };

const sum = (widths: ColumnWidths) => COLUMNS.reduce((total, { id }) => total + widths[id], 0);

export function FileTable(props: FileTableProps) {
  const styles = useFileTableStyles();
  const latest = useRef(props);
  latest.current = props;
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const headerRef = useRef<HTMLDivElement | null>(null);
  const bodyRef = useRef<HTMLDivElement | null>(null);

  // Rows are drawn from a low-priority copy, so typing in the filter and moving through the
  // list stay quick under a long list; sorting and the empty test read the current list.
  const files = useDeferredValue(props.files);
  const query = useDeferredValue(props.filterQuery);
  const filterActive = isFilterActive(props.filterQuery);
  const visible = useMemo(() => {
    const rows: VisibleRow[] = [];
    const matches = filterMatcher(query);
    files.forEach((file, position) => {
      if (matches(file)) rows.push({ file, position });
    });
    return rows;
  }, [files, query]);
  // Kept while the rows' ids are: a status change of one file in a long list builds neither
  // the ids nor the row index again, and the virtualiser keeps its layout of the rows.
  const shownIds = useRef<string[]>([]);
  const ids = useMemo(() => {
    const next = visible.map((v) => v.file.id);
    const last = shownIds.current;
    return last.length === next.length && last.every((id, i) => id === next[i]) ? last : next;
  }, [visible]);
  shownIds.current = ids;
  const rowOf = useMemo(() => new Map(ids.map((id, row) => [id, row])), [ids]);
  const latestVisible = useRef(visible);
  latestVisible.current = visible;
  const noMatch = useMemo(
    () => isFilterActive(props.filterQuery) && !props.files.some(filterMatcher(props.filterQuery)),
    [props.files, props.filterQuery],
  );

  const naming = useMemo(
    () => ({ filenameTemplate: props.filenameTemplate, prefixWidth: props.prefixWidth, prefixStart: props.prefixStart }),
    [props.filenameTemplate, props.prefixWidth, props.prefixStart],
  );

  // Widths follow the table's own width, in steps of at least 8 px.
  const [tableWidth, setTableWidth] = useState(() => initialTableWidth(typeof window === 'undefined' ? undefined : window));
  const [userWidths, setUserWidths] = useState<Partial<ColumnWidths>>({});
  const computed = useMemo(() => columnWidths(tableWidth), [tableWidth]);
  const widths = useMemo(() => effectiveWidths(computed, userWidths), [computed, userWidths]);
  const template = useMemo(() => gridTemplate(widths), [widths]);
  const totalWidth = sum(widths);

  const [bodyOffset, setBodyOffset] = useState(ROW_HEIGHT);
  useLayoutEffect(() => {
    const scroll = scrollRef.current;
    if (!scroll) return;
    const measure = () => {
      const width = scroll.clientWidth;
      setTableWidth((last) => (widthChanged(last, width) ? width : last));
      const body = bodyRef.current;
      if (body) {
        const offset = body.offsetTop;
        setBodyOffset((last) => (Math.abs(offset - last) > 0.5 ? offset : last));
      }
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(scroll);
    if (headerRef.current) observer.observe(headerRef.current);
    if (bodyRef.current) observer.observe(bodyRef.current);
    return () => observer.disconnect();
  }, [noMatch]);

  const [drag, setDrag] = useState<DragState | null>(null);
  const dragRef = useRef(drag);
  dragRef.current = drag;

  // The dragged row stays drawn even when it is scrolled far from where it started.
  const rangeExtractor = useCallback((range: Range) => {
    const rows = defaultRangeExtractor(range);
    const held = dragRef.current?.row;
    if (held === undefined || held < 0 || held >= range.count || rows.includes(held)) return rows;
    return [...rows, held].sort((a, b) => a - b);
  }, []);

  // A list shown anew draws itself without rows first, the rows in sight once that frame is
  // drawn, and those beyond them, for scrolling, a frame later: each of the tasks that first
  // show the list is short. Drawn out of sight, it has its rows in sight at once.
  const [stage, setStage] = useState<0 | 1 | 2>(props.unmeasuredHeight === undefined ? 0 : 1);
  useEffect(() => {
    if (stage === 2) return;
    return afterNextPaint(() => setStage(stage === 0 ? 1 : 2));
  }, [stage]);
  const overscan = stage === 2 ? OVERSCAN : 0;
  const toldDrawn = useRef(false);
  useLayoutEffect(() => {
    if (stage === 0 || toldDrawn.current) return;
    toldDrawn.current = true;
    latest.current.onRowsDrawn?.();
  }, [stage]);

  const itemKey = useCallback((row: number) => ids[row], [ids]);
  const virtualizer = useVirtualizer({
    count: noMatch ? 0 : visible.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan,
    getItemKey: itemKey,
    scrollMargin: bodyOffset,
    scrollPaddingStart: bodyOffset,
    rangeExtractor,
    initialRect: { width: tableWidth, height: props.unmeasuredHeight ?? 0 },
  });

  const actions: RowActions = useMemo(
    () => ({
      view: (file) => latest.current.onFileSelected(file),
      toggle: (id, position, shift) => latest.current.onToggleChecked(id, position, shift),
      retry: (id) => latest.current.onRetry(id),
      contextMenu: (file, x, y) => latest.current.onRowContextMenu(file, x, y),
    }),
    [],
  );

  const focus = useCallback((id: string) => {
    if (scrollRef.current) focusRow(scrollRef.current, id);
  }, []);

  // Following the viewed file: it is scrolled into view, and a row focus moves with it.
  useEffect(() => {
    const id = props.selectedFileId;
    const scroll = scrollRef.current;
    if (id === null || !scroll) return;
    const row = rowOf.get(id);
    if (row === undefined) return;
    virtualizer.scrollToIndex(row, { align: 'auto' });
    const active = document.activeElement;
    if (active instanceof HTMLElement && active.matches('[data-row-id]') && scroll.contains(active)) focus(id);
    // Only a change of the viewed file moves the view, not every change of the list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.selectedFileId]);

  // The last kind of input, for the keyboard-only focus outline; seen before other handlers.
  useEffect(() => {
    const mark = (modality: string) => () => scrollRef.current?.setAttribute('data-modality', modality);
    const pointer = mark('pointer');
    const keyboard = mark('keyboard');
    document.addEventListener('pointerdown', pointer, true);
    document.addEventListener('keydown', keyboard, true);
    return () => {
      document.removeEventListener('pointerdown', pointer, true);
      document.removeEventListener('keydown', keyboard, true);
    };
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const target = e.target as Element;
    const rowElement = target.closest('[data-row-id]');
    if (!rowElement || !e.currentTarget.contains(rowElement)) return;
    const id = rowElement.getAttribute('data-row-id') as string;
    const current = latest.current.files;
    const position = current.findIndex((f) => f.id === id);
    const action = tableKeyAction(
      {
        key: e.key,
        shiftKey: e.shiftKey,
        altKey: e.altKey,
        ctrlKey: e.ctrlKey,
        metaKey: e.metaKey,
        defaultPrevented: e.defaultPrevented,
        onControl: target !== rowElement && target.closest('input, button, [role="checkbox"]') !== null,
      },
      { row: rowOf.get(id) ?? -1, visibleCount: visible.length, filterActive, position, listLength: current.length },
    );
    if (!action) return;
    e.preventDefault();
    switch (action.kind) {
      case 'move': {
        const order = movedByPosition(
          current.map((f) => f.id),
          action.from,
          action.to,
        );
        if (order) latest.current.onFilesReordered(order);
        focus(id);
        break;
      }
      case 'check-range': {
        const { file, position: at } = visible[action.row];
        latest.current.onToggleChecked(file.id, at, true);
        focus(file.id);
        break;
      }
      case 'toggle':
        latest.current.onToggleChecked(id, visible[action.row].position, false);
        break;
      case 'view': {
        const { file } = visible[action.row];
        latest.current.onFileSelected(file);
        if (action.focus) {
          virtualizer.scrollToIndex(action.row, { align: 'auto' });
          focus(file.id);
        }
        break;
      }
      case 'consume':
        break;
    }
  };

  const [lastSort, setLastSort] = useState<LastSort | null>(null);
  const lastSortRef = useRef(lastSort);
  lastSortRef.current = lastSort;

  // Dragging: positions come from the virtualiser's offsets, not from drawn rows.
  const sensors = useSensors(useSensor(PointerSensor, POINTER_OPTIONS));
  const pointer = useRef({ x: 0, y: 0 });
  const trackPointer = useCallback((e: PointerEvent) => (pointer.current = { x: e.clientX, y: e.clientY }), []);
  const endDrag = () => window.removeEventListener('pointermove', trackPointer, true);

  const onDragStart = ({ active, activatorEvent }: DragStartEvent) => {
    const row = latestVisible.current.findIndex((v) => v.file.id === active.id);
    if (row < 0) return;
    const span = virtualizer.measurementsCache[row];
    if (activatorEvent instanceof PointerEvent) pointer.current = { x: activatorEvent.clientX, y: activatorEvent.clientY };
    window.addEventListener('pointermove', trackPointer, true);
    setDrag({ id: String(active.id), row, size: span?.size ?? ROW_HEIGHT, delta: 0, over: row, dropped: false });
  };

  const onDragMove = ({ delta }: DragMoveEvent) => {
    const d = dragRef.current;
    const scroll = scrollRef.current;
    if (!d || d.dropped || !scroll) return;
    const rect = scroll.getBoundingClientRect();
    const { x, y } = pointer.current;
    const inside = x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
    const spans = virtualizer.measurementsCache;
    const from = spans[d.row];
    const over = inside && from ? closestRow(spans, from.start + from.size / 2 + delta.y) : -1;
    if (over !== d.over || delta.y !== d.delta) setDrag({ ...d, over, delta: delta.y });
  };

  const onDragEnd = () => {
    endDrag();
    const d = dragRef.current;
    if (!d) return;
    const onto = d.over >= 0 && d.over !== d.row ? latestVisible.current[d.over]?.file.id : undefined;
    // Built from the list as it is now, so a file added during the drag is kept.
    const order = onto ? movedOrder(latest.current.files.map((f) => f.id), d.id, onto) : null;
    if (!order) {
      setDrag(null);
      return;
    }
    droppedOn.current = drawnFiles.current;
    setDrag({ ...d, dropped: true });
    latest.current.onFilesReordered(order);
  };

  const onDragCancel = () => {
    endDrag();
    setDrag(null);
  };

  // A drop keeps the rows where they landed until the reordered list is drawn, or for a
  // second at most when no new list comes (a refused reorder).
  const drawnFiles = useRef(files);
  drawnFiles.current = files;
  const droppedOn = useRef<FileEntry[] | null>(null);
  useEffect(() => {
    if (!drag?.dropped) return;
    if (files !== droppedOn.current) {
      setDrag(null);
      return;
    }
    const timer = setTimeout(() => setDrag(null), DROP_HOLD_MS);
    return () => clearTimeout(timer);
  }, [drag, files]);

  useEffect(() => endDrag, [trackPointer]); // eslint-disable-line react-hooks/exhaustive-deps

  const widthsRef = useRef(widths);
  widthsRef.current = widths;
  const headerActions: HeaderActions = useMemo(
    () => ({
      sort(column) {
        const direction = nextDirection(lastSortRef.current, column);
        setLastSort({ column, direction });
        latest.current.onFilesReordered(sortedIds(latest.current.files, column, direction));
      },
      toggleAll: () => latest.current.onToggleAll(latestVisible.current.map((v) => v.file.id)),
      startResize: (id, startX, element, pointerId) => startResize(id, startX, element, pointerId),
    }),
    [],
  );

  const startResize = (id: ColumnId, startX: number, element: HTMLElement, pointerId: number) => {
    const startWidth = widthsRef.current[id];
    pointerDrag(element, pointerId, (e) => setUserWidths((w) => ({ ...w, [id]: startWidth + e.clientX - startX })));
  };

  const allState = useMemo(() => {
    let checked = 0;
    for (const v of visible) if (props.checkedIds.has(v.file.id)) checked++;
    return checked === 0 ? false : checked === visible.length ? true : ('mixed' as const);
  }, [visible, props.checkedIds]);
  const viewedRow = props.selectedFileId === null ? undefined : rowOf.get(props.selectedFileId);
  const tabStopRow = viewedRow ?? 0;
  const dragDisabled = filterActive;

  const header = (
    <FileTableHeader
      headerRef={headerRef}
      template={template}
      totalWidth={totalWidth}
      allState={allState}
      lastSort={lastSort}
      actions={headerActions}
    />
  );

  const items = stage === 0 ? [] : virtualizer.getVirtualItems();
  // The tab-stop row scrolled out of the drawn window is not in the page: the body takes its
  // place in the tab order and hands the focus on to it.
  const tabStopDrawn = visible.length === 0 || items.some((item) => item.index === tabStopRow);
  const focusTabStop = (e: ReactFocusEvent<HTMLDivElement>) => {
    const target = visible[tabStopRow];
    if (e.target !== e.currentTarget || !target) return;
    virtualizer.scrollToIndex(tabStopRow, { align: 'auto' });
    focus(target.file.id);
  };
  const body = noMatch ? (
    <div className={styles.noMatch} ref={bodyRef}>
      <span>No files match</span>
      <Button size="small" appearance="secondary" onClick={() => latest.current.onClearFilter()}>
        Clear filter
      </Button>
    </div>
  ) : (
    <div
      ref={bodyRef}
      role="rowgroup"
      className={mergeClasses(styles.body, drag !== null && styles.bodyDragging)}
      tabIndex={tabStopDrawn ? undefined : 0}
      onFocus={tabStopDrawn ? undefined : focusTabStop}
      style={{ height: virtualizer.getTotalSize(), width: `max(${totalWidth}px, 100%)` }}
    >
      {items.map((item) => {
        const { file, position } = visible[item.index];
        const held = drag?.id === file.id;
        let offset = 0;
        if (drag && held) {
          const target = drag.dropped ? virtualizer.measurementsCache[drag.over] : undefined;
          offset = target ? target.start - item.start : drag.delta;
        } else if (drag) {
          offset = rowShift(item.index, drag.row, drag.over, drag.size);
        }
        return (
          <FileTableRow
            key={item.key}
            styles={styles}
            file={file}
            position={position}
            row={item.index}
            viewed={file.id === props.selectedFileId}
            checked={props.checkedIds.has(file.id)}
            dragDisabled={dragDisabled}
            tabStop={item.index === tabStopRow}
            naming={naming}
            workflowRename={props.workflowRename}
            workflowExport={props.workflowExport}
            syncBusy={props.syncBusy}
            rulesRailOpen={props.rulesRailOpen}
            rulesEnabled={props.rulesEnabled}
            gridTemplate={template}
            width={totalWidth}
            top={item.start - bodyOffset}
            offset={offset}
            dragging={held && !drag?.dropped}
            actions={actions}
            measure={virtualizer.measureElement}
          />
        );
      })}
    </div>
  );

  return (
    <DndContext
      sensors={sensors}
      modifiers={MODIFIERS}
      autoScroll={AUTO_SCROLL}
      onDragStart={onDragStart}
      onDragMove={onDragMove}
      onDragEnd={onDragEnd}
      onDragCancel={onDragCancel}
    >
      <div
        ref={scrollRef}
        data-file-table=""
        role="grid"
        aria-label="Files"
        aria-multiselectable
        aria-rowcount={visible.length + 1}
        className={mergeClasses(styles.scroll, styles.keyboardFocus, isMacUserAgent() && styles.slimBars)}
        onKeyDown={onKeyDown}
      >
        {header}
        {body}
      </div>
    </DndContext>
  );
}
