/** Words title case writes in capitals: trade abbreviations and roman numerals. */
export const TITLE_ABBREVIATIONS: ReadonlySet<string> = new Set([
  'HVAC', 'HVACR', 'MEP', 'RCP', 'ADA', 'NTS', 'RTU', 'AHU', 'VAV', 'FCU', 'ERV', 'GFCI', 'EWC', 'CMU',
  'GWB', 'VCT', 'FRP', 'EIFS', 'AFF', 'TYP', 'UON', 'UNO', 'NIC', 'AHJ', 'NFPA', 'LEED', 'BIM', 'OFCI',
  'OFOI', 'PVC', 'HDPE', 'PSF', 'PSI', 'CFM', 'BTU', 'DWG', 'ELEV', 'SIM', 'ASTM', 'ANSI', 'OSHA', 'EPA',
  'USA', 'UL', 'SS', 'II', 'III', 'IV', 'V', 'VI', 'VII', 'VIII', 'IX', 'X',
]);

/** Words title case writes in lower case unless they come first. */
export const TITLE_SMALL_WORDS: ReadonlySet<string> = new Set([
  'a', 'an', 'and', 'as', 'at', 'but', 'by', 'for', 'from', 'in', 'of', 'on', 'or', 'the', 'to', 'with',
]);

// Letters of every script count, so accented and non-Latin titles are cased like English ones.
const NOT_LETTER_OR_DIGIT = /[^\p{L}\p{Nd}]/gu;
const LEADING_DIGIT = /^\p{Nd}/u;
const FIRST_LETTER = /\p{L}/u;
// Hyphens inside a word, kept by the split: "A-A", "NORTH-EAST".
const HYPHEN = /([-\u2010\u2011])/;

/** The first letter upper-cased (a whole code point, whatever comes before it stays). */
function capitalise(lower: string): string {
  const at = lower.search(FIRST_LETTER);
  if (at < 0) return lower;
  const letter = String.fromCodePoint(lower.codePointAt(at)!);
  return lower.slice(0, at) + letter.toUpperCase() + lower.slice(at + letter.length);
}

function titlePart(part: string, smallWordsApply: boolean): string {
  // Judge the part by its letters and digits alone, so "H.V.A.C." counts as HVAC.
  const core = part.replace(NOT_LETTER_OR_DIGIT, '');
  if (core === '') return part;
  if (TITLE_ABBREVIATIONS.has(core.toUpperCase())) return part.toUpperCase();
  const lower = part.toLowerCase();
  if (LEADING_DIGIT.test(core) || (smallWordsApply && TITLE_SMALL_WORDS.has(core.toLowerCase()))) return lower;
  return capitalise(lower);
}

function titleWord(word: string, position: number): string {
  const parts = word.split(HYPHEN);
  if (parts.length === 1) return titlePart(word, position > 0);
  // Each side of a hyphen is capitalised: small words are words between spaces only,
  // so "A-A" stays "A-A" and "ROOF-TO-WALL" gives "Roof-To-Wall".
  for (let i = 0; i < parts.length; i += 2) parts[i] = titlePart(parts[i], false);
  return parts.join('');
}

/** Title case for drawing titles; expects single spaces between words. */
export function toTitleCase(text: string): string {
  const words = text.split(' ');
  for (let i = 0; i < words.length; i++) words[i] = titleWord(words[i], i);
  return words.join(' ');
}
