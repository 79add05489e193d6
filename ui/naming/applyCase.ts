import type { LetterCase } from './dataRules';
import { toTitleCase } from './titleCase';

/** Locale-independent case mapping; unknown values leave the text alone. */
export function applyCase(text: string, letterCase: LetterCase): string {
  switch (letterCase) {
    case 'upper':
      return text.toUpperCase();
    case 'lower':
      return text.toLowerCase();
    case 'title':
      return toTitleCase(text);
    default:
      return text;
  }
}
