// One row of the file table. It is redrawn only when one of its own inputs changes, so a
// status update of one file or a drag over the list redraws a handful of rows.
import { memo, type CSSProperties, type MouseEvent, type ReactNode } from 'react';
import { Button, Checkbox, mergeClasses, Spinner, Tooltip } from '@fluentui/react-components';
import {
  ArrowClockwiseRegular,
  ArrowExportRegular,
  CheckmarkCircleFilled,
  PinFilled,
  RenameRegular,
  ReOrderDotsVerticalRegular,
} from '@fluentui/react-icons';
import { useDraggable } from '@dnd-kit/core';
import type { FileEntry } from '../pipeline';
import { EditableFields } from '../store/sessionFiles';
import { renderedName, type Naming } from './derivedValues';
import { fieldCell, PINNED_TIP, rowNumber, statusView, syncMarker, type SyncFlags } from './fileTableCells';
import type { FileTableStyles } from './fileTableStyles';

/** The table's callbacks, stable for the table's life, so rows need not redraw for them. */
export interface RowActions {
  view(file: FileEntry): void;
  toggle(id: string, position: number, shift: boolean): void;
  retry(id: string): void;
  contextMenu(file: FileEntry, x: number, y: number): void;
}

export interface FileTableRowProps extends SyncFlags {
  /** The table's classes, looked up once by the table: a style hook in every drawn row costs. */
  styles: FileTableStyles;
  file: FileEntry;
  position: number;
  /** Index among the visible rows. */
  row: number;
  viewed: boolean;
  checked: boolean;
  dragDisabled: boolean;
  tabStop: boolean;
  naming: Naming;
  rulesRailOpen: boolean;
  rulesEnabled: boolean;
  gridTemplate: string;
  width: number;
  /** Offset of the row in the body. */
  top: number;
  /** Extra vertical offset: the drag's movement for the dragged row, room made for the others. */
  offset: number;
  dragging: boolean;
  actions: RowActions;
  measure(node: HTMLElement | null): void;
}

const stop = (e: MouseEvent) => e.stopPropagation();

function DragHandle({ id, disabled, styles }: { id: string; disabled: boolean; styles: FileTableStyles }) {
  const { attributes, listeners, setNodeRef } = useDraggable({ id, disabled });
  // While filtered every drawn row has this hint; the browser's own tooltip keeps the redraw
  // of a filter keystroke light.
  const label = disabled ? 'Clear filter to reorder' : 'Drag to reorder';
  return (
    <span
      ref={setNodeRef}
      {...attributes}
      {...listeners}
      tabIndex={-1}
      data-drag-handle=""
      aria-label={label}
      title={disabled ? label : undefined}
      aria-disabled={disabled}
      className={mergeClasses(styles.handle, disabled && styles.handleOff)}
      onClick={stop}
    >
      <ReOrderDotsVerticalRegular />
    </span>
  );
}

// Kept apart from its row: a redraw of the row's status (a sync starting or ending) leaves
// the fields and their tooltips as they are.
const FieldCell = memo(function FieldCell({ file, fieldKey, rulesEnabled, rulesRailOpen, styles }: {
  styles: FileTableStyles;
  file: FileEntry;
  fieldKey: string;
  rulesEnabled: boolean;
  rulesRailOpen: boolean;
}) {
  const view = fieldCell(file, fieldKey, rulesEnabled, rulesRailOpen);
  if (view.value === '') return <span className={styles.dash}>—</span>;
  const pin = view.pinned ? (
    <Tooltip content={PINNED_TIP} relationship="description">
      <PinFilled className={styles.pin} />
    </Tooltip>
  ) : null;
  let content: ReactNode;
  if (view.auto) {
    content = (
      <span className={styles.auto}>
        {pin}
        <span className={styles.autoDot} />
        <span className={view.underlined ? styles.underlined : undefined}>{view.value}</span>
      </span>
    );
  } else {
    content = (
      <>
        {pin}
        <span className={view.underlined ? styles.underlined : undefined}>{view.value}</span>
      </>
    );
  }
  const cell = (
    <span className={styles.cell} data-field={fieldKey} style={{ padding: 0, display: 'block' }}>
      {content}
    </span>
  );
  return view.tooltip ? (
    <Tooltip content={view.tooltip} relationship="description">
      {cell}
    </Tooltip>
  ) : (
    cell
  );
});

/** A share done from 0 to 1, or null while how far it is cannot be told. */
function ProgressTrack({ share, styles }: { share: number | null; styles: FileTableStyles }) {
  const known = share !== null;
  const clamped = known ? Math.min(1, Math.max(0, share)) : 0;
  return (
    <div
      role="progressbar"
      aria-valuemin={known ? 0 : undefined}
      aria-valuemax={known ? 1 : undefined}
      aria-valuenow={known ? clamped : undefined}
      className={mergeClasses(styles.progressTrack, known ? styles.progressShare : styles.progressUnknown)}
      style={known ? ({ '--lunvar-progress-share': `${clamped * 100}%` } as CSSProperties) : undefined}
    />
  );
}

function StatusCell({ file, outputName, flags, onRetry, styles }: {
  styles: FileTableStyles;
  file: FileEntry;
  outputName: string;
  flags: SyncFlags;
  onRetry(id: string): void;
}) {
  const view = statusView(file);
  const pill = (
    <span className={mergeClasses(styles.pill, styles[view.pill])} data-pill={view.pill}>
      {view.label}
    </span>
  );
  if (view.kind === 'progress') {
    return (
      <div className={styles.statusProgress}>
        {pill}
        <ProgressTrack styles={styles} share={view.progress} />
      </div>
    );
  }
  const marker = syncMarker(file, outputName, flags);
  return (
    <div className={styles.statusRow}>
      {view.tooltip ? (
        <Tooltip content={view.tooltip} relationship="label">
          {pill}
        </Tooltip>
      ) : (
        pill
      )}
      {view.retry ? (
        <Tooltip content="Retry" relationship="label">
          <Button
            size="small"
            appearance="subtle"
            icon={<ArrowClockwiseRegular />}
            tabIndex={-1}
            onClick={(e) => {
              e.stopPropagation();
              onRetry(file.id);
            }}
          />
        </Tooltip>
      ) : null}
      {marker === 'none' ? null : marker === 'syncing' ? (
        <Spinner size="extra-tiny" aria-label="Syncing…" />
      ) : marker === 'up-to-date' ? (
        <span className={styles.upToDate} role="img" aria-label="Up to date" title="Up to date">
          <CheckmarkCircleFilled />
        </span>
      ) : (
        <span className={styles.marker}>
          {marker.rename ? (
            <span role="img" aria-label="Rename pending" title="Rename pending">
              <RenameRegular />
            </span>
          ) : null}
          {marker.export ? (
            <span role="img" aria-label="Export pending" title="Export pending">
              <ArrowExportRegular />
            </span>
          ) : null}
        </span>
      )}
    </div>
  );
}

function FileTableRowView(props: FileTableRowProps) {
  const { styles, file, position, naming, actions } = props;
  const output = renderedName(file, position, naming);
  let shiftHeld = false;
  const style: CSSProperties = {
    gridTemplateColumns: props.gridTemplate,
    width: `max(${props.width}px, 100%)`,
    transform: `translateY(${props.top + props.offset}px)`,
    // The held row follows the pointer at once; the body eases the others while a drag is on.
    transition: props.dragging ? 'none' : undefined,
  };
  return (
    <div
      ref={props.measure}
      role="row"
      aria-rowindex={props.row + 2}
      aria-selected={props.checked}
      data-index={props.row}
      data-row-id={file.id}
      data-viewed={props.viewed ? '' : undefined}
      tabIndex={props.tabStop ? 0 : -1}
      className={mergeClasses(
        styles.grid,
        styles.row,
        props.checked && styles.checked,
        props.viewed && styles.viewed,
        props.dragging && styles.dragged,
      )}
      style={style}
      onClick={() => actions.view(file)}
      onContextMenu={(e) => {
        e.preventDefault();
        actions.contextMenu(file, e.clientX, e.clientY);
      }}
    >
      <span role="gridcell" className={styles.cell} onClick={stop}>
        <Checkbox
          aria-label="Select row"
          tabIndex={-1}
          checked={props.checked}
          onClickCapture={(e) => (shiftHeld = e.shiftKey)}
          onChange={() => actions.toggle(file.id, position, shiftHeld)}
        />
      </span>
      <span role="gridcell" className={mergeClasses(styles.cell, styles.dragCell)}>
        <DragHandle id={file.id} disabled={props.dragDisabled} styles={styles} />
      </span>
      <span role="gridcell" className={mergeClasses(styles.cell, styles.number)}>
        {rowNumber(position, naming)}
      </span>
      <span role="gridcell" className={styles.cell} title={file.filename}>
        {file.filename}
      </span>
      {EditableFields.map(({ key }) => (
        <span role="gridcell" key={key} className={styles.cell}>
          <FieldCell styles={styles} file={file} fieldKey={key} rulesEnabled={props.rulesEnabled} rulesRailOpen={props.rulesRailOpen} />
        </span>
      ))}
      {/* The browser's own tooltip: one toolkit tooltip per drawn row costs a third of a redraw. */}
      <span role="gridcell" className={mergeClasses(styles.cell, styles.muted)} title={output} data-output-name="">
        {output}
      </span>
      <span role="gridcell" className={styles.cell} style={{ overflow: 'visible' }} data-status={file.status}>
        <StatusCell
          styles={styles}
          file={file}
          outputName={output}
          flags={props}
          onRetry={actions.retry}
        />
      </span>
    </div>
  );
}

/**
 * Same props, or props that differ only in a busy flag the row's marker does not show: a
 * sync starting or ending then redraws only the rows whose marker it changes.
 */
export function sameRow(a: FileTableRowProps, b: FileTableRowProps): boolean {
  for (const key of Object.keys(a) as (keyof FileTableRowProps)[]) {
    if (key !== 'syncBusy' && a[key] !== b[key]) return false;
  }
  if (a.syncBusy === b.syncBusy) return true;
  const output = renderedName(a.file, a.position, a.naming);
  return syncMarker(a.file, output, a) === syncMarker(b.file, output, b);
}

export const FileTableRow = memo(FileTableRowView, sameRow);
