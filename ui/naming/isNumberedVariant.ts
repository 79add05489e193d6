import { composed } from './composedName';

const DIGITS = /^[0-9]+$/;

/**
 * True when `actual` is `expected` itself or `expected` with a " (N)" collision suffix
 * before its extension. Stem and extension are compared literally, letter case included;
 * a name on disk spelt with decomposed accents is the same name as its composed form.
 */
export function isNumberedVariant(actual: string, expected: string): boolean {
  if (actual === expected) return true;
  actual = composed(actual);
  expected = composed(expected);
  if (actual === expected) return true;
  const dot = expected.lastIndexOf('.');
  const stem = dot < 0 ? expected : expected.slice(0, dot);
  const extension = dot < 0 ? '' : expected.slice(dot);
  const head = `${stem} (`;
  const tail = `)${extension}`;
  if (actual.length <= head.length + tail.length) return false;
  if (!actual.startsWith(head) || !actual.endsWith(tail)) return false;
  return DIGITS.test(actual.slice(head.length, actual.length - tail.length));
}
