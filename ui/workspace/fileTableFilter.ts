// The table's filter: a file matches when its name or any capture field (as the data rules
// leave it) contains the text, ignoring letter case. The lower-cased texts are kept per list
// entry, so a keystroke over 10,000 files lower-cases only the filter text again.
import { effectiveMetadata } from '../naming';
import type { FileEntry } from '../pipeline';
import { EditableFields } from '../store/sessionFiles';

type Searchable = Pick<FileEntry, 'filename' | 'metadata' | 'effective'>;

const texts = new WeakMap<Searchable, string[]>();

function searchTexts(file: Searchable): string[] {
  let known = texts.get(file);
  if (!known) {
    const fields = effectiveMetadata(file);
    known = [file.filename.toLowerCase(), ...EditableFields.map(({ key }) => String(fields[key] ?? '').toLowerCase())];
    texts.set(file, known);
  }
  return known;
}

/** The match test for one filter text; a blank text matches every file. */
export function filterMatcher(query: string): (file: Searchable) => boolean {
  const text = query.trim().toLowerCase();
  if (text === '') return () => true;
  return (file) => searchTexts(file).some((t) => t.includes(text));
}

export const isFilterActive = (query: string) => query.trim() !== '';
