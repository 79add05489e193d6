import { describe, expect, it } from 'vitest';
import { isNumberedVariant } from './isNumberedVariant';

describe('isNumberedVariant', () => {
  it.each([
    ['001 A-101.pdf', '001 A-101.pdf', true],
    ['001 A-101 (2).pdf', '001 A-101.pdf', true],
    ['001 A-101 (12).pdf', '001 A-101.pdf', true],
    ['001 A-101(2).pdf', '001 A-101.pdf', false],
    ['001 a-101 (2).pdf', '001 A-101.pdf', false],
    ['001 A-101 (2) (3).pdf', '001 A-101.pdf', false],
    ['001 A-101 ().pdf', '001 A-101.pdf', false],
    ['001 A-101 (-1).pdf', '001 A-101.pdf', false],
    ['001 A-101 (٣).pdf', '001 A-101.pdf', false],
    ['001 A-101 (2).PDF', '001 A-101.pdf', false],
    ['A (1)', 'A', true],
    ['A (1).pdf', 'A', false],
    ['A.B (3).pdf', 'A.B.pdf', true],
    ['A (3).B.pdf', 'A.B.pdf', false],
    [' (1).pdf', '.pdf', true],
    // Stems full of pattern characters match only literally.
    ['a+b (1).pdf', 'a+b.pdf', true],
    ['aab (1).pdf', 'a+b.pdf', false],
    ['[x]* (4).pdf', '[x]*.pdf', true],
    ['x (4).pdf', '[x]*.pdf', false],
    ['$^.() (2).pdf', '$^.().pdf', true],
    ['A (2)xpdf', 'A.pdf', false],
    // Decomposed accents on disk against the composed rendered name.
    ['Cafe\u0301 (2).pdf', 'Caf\u00e9.pdf', true],
    ['Cafe\u0301.pdf', 'Caf\u00e9.pdf', true],
  ])('%j against %j is %s', (actual, expected, result) => {
    expect(isNumberedVariant(actual, expected)).toBe(result);
  });
});
