import { afterEach, describe, expect, it } from 'vitest';
import {
  folderOf,
  formatConfidence,
  formatFileSize,
  formatPageSize,
  formatPdfDate,
  formatRecordTime,
  nameDiffersOnDisk,
} from './fileInfoFormat';

const originalTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = originalTz;
});

const L = 'en-US';

describe('formatFileSize', () => {
  it.each([
    [null, '—'],
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [5 * 1048576 + 524288, '5.5 MB'],
  ])('%s bytes → %s', (bytes, text) => expect(formatFileSize(bytes)).toBe(text));
});

describe('formatPdfDate', () => {
  const local = (...parts: [number, number, number, number, number]) => {
    const d = new Date(2000, 0, 1);
    d.setFullYear(parts[0], parts[1], parts[2]);
    d.setHours(parts[3], parts[4], 0, 0);
    return d;
  };
  it.each([
    // The offset and the seconds are ignored: the clock time is shown as written.
    ["D:20240115093000+01'00'", local(2024, 0, 15, 9, 30).toLocaleString(L)],
    ['D:202401150930', local(2024, 0, 15, 9, 30).toLocaleString(L)],
    ['2024011509', local(2024, 0, 15, 9, 0).toLocaleString(L)],
    ['D:20240115093000Z', local(2024, 0, 15, 9, 30).toLocaleString(L)],
    ["D:20240115093000-05'00", local(2024, 0, 15, 9, 30).toLocaleString(L)],
    ['20240115093059+01', local(2024, 0, 15, 9, 30).toLocaleString(L)],
  ])('%s with a time of day', (text, shown) => expect(formatPdfDate(text, L)).toBe(shown));

  it.each(['America/New_York', 'UTC', 'Pacific/Kiritimati', 'Pacific/Pago_Pago'])(
    'a date without a time of day keeps its day in %s',
    (tz) => {
      process.env.TZ = tz;
      expect(formatPdfDate('D:20240115', L)).toBe('1/15/2024');
      expect(formatPdfDate('D:2024', L)).toBe('1/1/2024');
      expect(formatPdfDate('D:202403', L)).toBe('3/1/2024');
    },
  );

  it.each([
    ['', null],
    [null, null],
    ['yesterday', 'yesterday'],
    ['D:24-01-15', 'D:24-01-15'],
    ['D:20241301', 'D:20241301'],
    ['D:20240230', 'D:20240230'],
    ['D:2024011525', 'D:2024011525'],
    ['D:202401150961', 'D:202401150961'],
    ['D:20240115093061', 'D:20240115093061'],
    // Only a whole PDF date is a date: ISO times and text after the digits are shown as written.
    ['2024-01-15T10:30:00Z', '2024-01-15T10:30:00Z'],
    ['D:2024-01-15', 'D:2024-01-15'],
    ['D:20240115 (draft)', 'D:20240115 (draft)'],
    ['D:202401150', 'D:202401150'],
    ["D:202401150930+01'00'", "D:202401150930+01'00'"],
    [':2024011509', ':2024011509'],
    ['D2024011509', 'D2024011509'],
  ])('%j is shown unchanged (or not at all)', (text, shown) => expect(formatPdfDate(text, L)).toBe(shown));

  it('reads a year below 100 as that year', () => {
    const shown = formatPdfDate('D:00500101', L)!;
    expect(shown).toMatch(/\b50$/);
    expect(shown).not.toContain('1950');
  });
});

describe('formatRecordTime', () => {
  it.each([
    [null, '—'],
    ['', '—'],
    ['not a time', 'not a time'],
    ['2024-05-01T12:00:00Z', new Date('2024-05-01T12:00:00Z').toLocaleString(L)],
  ])('%j → %s', (text, shown) => expect(formatRecordTime(text, L)).toBe(shown));
});

describe('small formats', () => {
  it.each([
    [0.875, '88%'],
    [0, '0%'],
    [1, '100%'],
  ])('confidence %s → %s', (c, text) => expect(formatConfidence(c)).toBe(text));

  it.each([
    [612, 792, '8.5" × 11.0"'],
    [792, 612, '11.0" × 8.5"'],
    [0, 792, null],
    [undefined, 792, null],
  ])('page %s × %s → %s', (w, h, text) => expect(formatPageSize(w, h)).toBe(text));

  it.each([
    ['/home/ann/plans/A-101.pdf', '/home/ann/plans/'],
    ['C:\\plans\\A-101.pdf', 'C:\\plans\\'],
    // On this system a backslash is part of a name.
    ['/home/ann/a\\b.pdf', '/home/ann/'],
    ['A-101.pdf', ''],
  ])('folder of %s is %j', (path, folder) => expect(folderOf(path)).toBe(folder));

  it.each([
    ['/p/A-101 Plan.pdf', 'scan 7.pdf', true],
    ['/p/scan 7.pdf', 'scan 7.pdf', false],
    // What the restore action compares: the name on disk as it is, not percent-decoded.
    ['/p/Plan%20A.pdf', 'Plan A.pdf', true],
    [null, 'scan 7.pdf', false],
    ['/p/A.pdf', null, false],
  ])('%s against first name %s differs: %s', (path, original, differs) =>
    expect(nameDiffersOnDisk(path, original)).toBe(differs),
  );
});
