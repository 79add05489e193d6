import type { Replacement } from './dataRules';

const PATTERN_SPECIAL = /[.*+?^${}()|[\]\\]/g;

// Rules are applied to every file each time they change; compile each pattern once.
// A shared global pattern is safe: replace() starts from and leaves lastIndex at 0.
const compiled = new Map<string, RegExp | null>();

function compile(find: string, regex: boolean): RegExp | null {
  const key = (regex ? 'r' : 'p') + find;
  let pattern = compiled.get(key);
  if (pattern !== undefined) return pattern;
  try {
    pattern = new RegExp(regex ? find : find.replace(PATTERN_SPECIAL, '\\$&'), 'gi');
  } catch {
    pattern = null;
  }
  // The editor compiles every keystroke's pattern; keep only the recent ones.
  if (compiled.size >= 256) compiled.clear();
  compiled.set(key, pattern);
  return pattern;
}

/**
 * Replaces every match of the entry's `find`, ignoring letter case. Plain entries match and
 * insert their text literally; regex entries use ECMAScript patterns and "$" templates.
 * A pattern that does not compile leaves the text unchanged.
 */
export function applyReplacement(text: string, replacement: Replacement): string {
  const { find, replace, regex } = replacement;
  if (!find) return text;
  const pattern = compile(find, regex);
  if (!pattern) return text;
  // A function result is inserted as is, so "$" in a plain replacement stays literal.
  return regex ? text.replace(pattern, replace) : text.replace(pattern, () => replace);
}
