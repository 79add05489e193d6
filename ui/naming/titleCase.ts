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

const NOT_ASCII_ALPHANUMERIC = /[^A-Za-z0-9]/g;
const FIRST_ASCII_LETTER = /[a-z]/;

function titleWord(word: string, position: number): string {
  // Judge the word by its ASCII letters and digits alone, so "H.V.A.C." counts as HVAC.
  const core = word.replace(NOT_ASCII_ALPHANUMERIC, '');
  if (core === '') return word;
  if (TITLE_ABBREVIATIONS.has(core.toUpperCase())) return word.toUpperCase();
  const lower = word.toLowerCase();
  const leadsWithDigit = core.charCodeAt(0) <= 0x39;
  if (leadsWithDigit || (position > 0 && TITLE_SMALL_WORDS.has(core.toLowerCase()))) return lower;
  const first = lower.search(FIRST_ASCII_LETTER);
  return first < 0 ? lower : lower.slice(0, first) + lower[first].toUpperCase() + lower.slice(first + 1);
}

/** Title case for drawing titles; expects single spaces between words. */
export function toTitleCase(text: string): string {
  const words = text.split(' ');
  for (let i = 0; i < words.length; i++) words[i] = titleWord(words[i], i);
  return words.join(' ');
}
