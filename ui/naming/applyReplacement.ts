import type { Replacement } from './dataRules';

const PATTERN_SPECIAL = /[.*+?^${}()|[\]\\]/g;

function compile(source: string): RegExp | null {
  try {
    return new RegExp(source, 'gi');
  } catch {
    return null;
  }
}

/**
 * Replaces every match of the entry's `find`, ignoring letter case. Plain entries match and
 * insert their text literally; regex entries use ECMAScript patterns and "$" templates.
 * A pattern that does not compile leaves the text unchanged.
 */
export function applyReplacement(text: string, replacement: Replacement): string {
  const { find, replace, regex } = replacement;
  if (!find) return text;
  const pattern = compile(regex ? find : find.replace(PATTERN_SPECIAL, '\\$&'));
  if (!pattern) return text;
  // A function result is inserted as is, so "$" in a plain replacement stays literal.
  return regex ? text.replace(pattern, replace) : text.replace(pattern, () => replace);
}
