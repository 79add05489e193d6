import { describe, expect, it } from 'vitest';
import { columnWidths, effectiveWidths, initialTableWidth, widthChanged } from './fileTableColumns';

describe('columnWidths', () => {
  it.each([
    // width, title, output
    [1200, 256, 326],
    [800, 210, 260], // R is raised to 420; 185 and 235 are raised to their floors
    [1038, 210, 260], // R = 420 exactly
    [1500, 388, 494],
    [3000, 700, 900], // both capped
  ])('a table %i px wide gives the title %i px and the output %i px', (width, title, output) => {
    const w = columnWidths(width);
    expect([w.sheet_title, w.output]).toEqual([title, output]);
    expect([w.select, w.drag, w.num, w.file, w.sheet_number, w.status]).toEqual([36, 20, 44, 140, 150, 112]);
  });

  it('sizes for the window less its margins before the table is measured, and for 1344 px without one', () => {
    expect(initialTableWidth({ innerWidth: 1400 })).toBe(1344);
    expect(initialTableWidth(undefined)).toBe(1344);
  });

  it.each([
    [1000, 1007, false],
    [1000, 993, false],
    [1000, 1008, true],
    [1000, 992, true],
  ])('from %i px to %i px recomputes: %s', (last, next, expected) => {
    expect(widthChanged(last, next)).toBe(expected);
  });

  it('keeps widths the user dragged, but never below a column minimum', () => {
    const w = effectiveWidths(columnWidths(1200), { file: 300, output: 10 });
    expect([w.file, w.output, w.sheet_title]).toEqual([300, 230, 256]);
  });
});
