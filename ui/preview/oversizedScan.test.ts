import { describe, expect, test } from 'vitest';
import { isOversizedScan, SCAN_PROBE_LENGTH } from './oversizedScan';

const bytes = (text: string) => new Uint8Array([...text].map((c) => c.charCodeAt(0)));

describe('isOversizedScan', () => {
  test.each([
    ['20000 × 12501 is refused', '<< /Width 20000 /Height 12501 >>', true],
    ['20000 × 12500 is allowed (exactly the budget)', '<< /Width 20000 /Height 12500 >>', false],
    ['the maxima may come from different images', '/Width 20000 /Height 10 /Width 10 /Height 12501', true],
    ['no dimensions', '%PDF-1.7 nothing here', false],
    ['white space is required after the key', '/Width20000 /Height20000', false],
    ['a font\'s /Widths array does not count', '/Widths [20000] /Height 20000 /Width 10', false],
    ['line breaks count as white space', '/Width\n\r 30000 /Height\t9000', true],
  ])('%s', (_, text, want) => expect(isOversizedScan(bytes(text))).toBe(want));

  test('an image dictionary beyond the probe does not count', () => {
    const tail = bytes('/Width 30000 /Height 30000');
    const file = new Uint8Array(SCAN_PROBE_LENGTH + tail.length);
    file.fill(0x20);
    file.set(tail, SCAN_PROBE_LENGTH);
    expect(isOversizedScan(file)).toBe(false);
    file.set(tail, SCAN_PROBE_LENGTH - tail.length);
    expect(isOversizedScan(file)).toBe(true);
  });
});
