import { describe, expect, it } from 'vitest';
import { applyReplacement } from './applyReplacement';

const entry = (find: string, replace: string, regex: boolean) => ({ id: 'r', field: 'both' as const, find, replace, regex });

describe('applyReplacement', () => {
  it.each([
    ['plain, every letter case', 'MAIN ST. / Main St. / st.', 'st.', 'Street', false, 'MAIN Street / Main Street / Street'],
    ['plain dot is literal', 'FIRST FLOOR', 'st.', 'Street', false, 'FIRST FLOOR'],
    ['plain "$1" inserted as typed', 'A1', 'a', '$1', false, '$11'],
    ['plain "$&" and "$$" as typed', 'x', 'x', '$&$$', false, '$&$$'],
    ['plain pattern characters', 'a(b)*c', '(b)*', '-', false, 'a-c'],
    ['plain backslash', 'A\\B', '\\', '/', false, 'A/B'],
    ['regex group', '12', '^(\\d+)$', 'No. $1', true, 'No. 12'],
    ['regex ignores letter case', 'Flr 2, FLR 3', 'flr (\\d)', 'Floor $1', true, 'Floor 2, Floor 3'],
    ['regex whole match and "$$"', 'A-1', '\\d', '$$$&', true, 'A-$1'],
    ['regex before and after', 'ab', 'b', "[$`|$']", true, 'a[a|]'],
    ['regex named group', 'A-101', '(?<n>\\d+)', '#$<n>', true, 'A-#101'],
    ['regex empty matches', 'ab', 'x*', '-', true, '-a-b-'],
    ['regex without Unicode flag', 'a\u{1F600}b', '^a.', '', true, '\ude00b'],
    ['invalid pattern changes nothing', 'a(b', '(', 'x', true, 'a(b'],
    ['invalid class changes nothing', 'abc', '[z-a]', 'x', true, 'abc'],
    ['empty find does nothing', 'abc', '', 'x', true, 'abc'],
    ['empty find, plain', 'abc', '', 'x', false, 'abc'],
  ])('%s', (_, text, find, replace, regex, expected) => {
    expect(applyReplacement(text, entry(find, replace, regex))).toBe(expected);
  });
});
