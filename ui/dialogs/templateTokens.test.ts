import { describe, expect, test } from 'vitest';
import { dragHasBegun, joinTemplate, pastedLine, splitTemplate, tokenLabel } from './templateTokens';

describe('splitTemplate', () => {
  test.each([
    [
      '{prefix} {sheet_number} - {sheet_title}',
      [
        { kind: 'token', token: '{prefix}' },
        { kind: 'text', text: ' ' },
        { kind: 'token', token: '{sheet_number}' },
        { kind: 'text', text: ' - ' },
        { kind: 'token', token: '{sheet_title}' },
      ],
    ],
    ['', []],
    ['{original}{original}', [{ kind: 'token', token: '{original}' }, { kind: 'token', token: '{original}' }]],
    // Brace text that is no token, and a token's near misses, stay text.
    ['{date} {Prefix} {prefix', [{ kind: 'text', text: '{date} {Prefix} {prefix' }]],
    ['a.{sheet_title}.b', [{ kind: 'text', text: 'a.' }, { kind: 'token', token: '{sheet_title}' }, { kind: 'text', text: '.b' }]],
  ])('%j', (value, pieces) => {
    expect(splitTemplate(value)).toEqual(pieces);
  });
});

test('labels', () => {
  expect(['{prefix}', '{sheet_number}', '{sheet_title}', '{original}', '{date}'].map(tokenLabel)).toEqual([
    'Number',
    'Sheet Number',
    'Sheet Title',
    'Original Name',
    '{date}',
  ]);
});

test.each([
  [['{prefix}', '  ', 'A'], '{prefix} A'],
  [['a ', ' b', '   c'], 'a b c'],
  // Only spaces collapse; a tab stays.
  [['a\t\tb'], 'a\t\tb'],
])('joinTemplate %j', (pieces, value) => {
  expect(joinTemplate(pieces)).toBe(value);
});

test.each([
  ['one\r\ntwo\nthree', 'one two three'],
  ['a\n\n\nb', 'a b'],
  ['plain', 'plain'],
])('pastedLine %j', (text, line) => {
  expect(pastedLine(text)).toBe(line);
});

test.each([
  [4, 0, false],
  [3, 3, false],
  [5, 0, true],
  [3, 4, true],
  [0, -5, true],
])('moved %i,%i: drag begun %s', (dx, dy, begun) => {
  expect(dragHasBegun(dx, dy)).toBe(begun);
});
