// The file table's columns and the rule that shares the table's width between them: the
// fixed columns keep their widths, the title and output columns split what is left.
import { EditableFields } from '../store/sessionFiles';

export type ColumnId = 'select' | 'drag' | 'num' | 'file' | 'sheet_number' | 'sheet_title' | 'output' | 'status';

export interface ColumnSpec {
  id: ColumnId;
  header: string;
  min: number;
}

const [firstField, secondField] = EditableFields;

export const COLUMNS: readonly ColumnSpec[] = [
  { id: 'select', header: '', min: 36 },
  { id: 'drag', header: '', min: 20 },
  { id: 'num', header: '#', min: 40 },
  { id: 'file', header: 'Source File', min: 120 },
  { id: firstField.key as ColumnId, header: firstField.label, min: 106 },
  { id: secondField.key as ColumnId, header: secondField.label, min: 170 },
  { id: 'output', header: 'Output Name', min: 230 },
  { id: 'status', header: 'Status', min: 112 },
];

export type ColumnWidths = Record<ColumnId, number>;

/** The six fixed default widths (502 px) and a margin of 116 px. */
const FIXED_ROOM = 618;
/** Widths are worked out again only when the table's width moves by this much. */
export const WIDTH_STEP = 8;
/** The window's margins around the table before the table can be measured. */
const WINDOW_MARGIN = 56;
const NO_WINDOW_WIDTH = 1344;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function columnWidths(tableWidth: number): ColumnWidths {
  const rest = Math.max(420, tableWidth - FIXED_ROOM);
  return {
    select: 36,
    drag: 20,
    num: 44,
    file: 140,
    sheet_number: 150,
    sheet_title: clamp(Math.round(0.44 * rest), 210, 700),
    output: clamp(Math.round(0.56 * rest), 260, 900),
    status: 112,
  };
}

/** The width to size for before the table has been laid out. */
export function initialTableWidth(win: { innerWidth: number } | undefined): number {
  return win ? win.innerWidth - WINDOW_MARGIN : NO_WINDOW_WIDTH;
}

export function widthChanged(lastWidth: number, width: number): boolean {
  return Math.abs(width - lastWidth) >= WIDTH_STEP;
}

/** The computed widths with the ones the user dragged laid over them, never below a minimum. */
export function effectiveWidths(computed: ColumnWidths, userSet: Partial<ColumnWidths>): ColumnWidths {
  const out = { ...computed };
  for (const { id, min } of COLUMNS) {
    const set = userSet[id];
    if (set !== undefined) out[id] = Math.max(min, set);
  }
  return out;
}

export function gridTemplate(widths: ColumnWidths): string {
  return COLUMNS.map(({ id }) => `${widths[id]}px`).join(' ');
}
