import type { SheetFields } from '../naming';
import type { DocumentStatus } from '../service/api';
import { EditableFields } from '../store/sessionFiles';

type Extraction = Pick<DocumentStatus, 'sheetNumber' | 'sheetTitle'>;

function isBlank(value: string | undefined): boolean {
  return value === undefined || value.trim() === '';
}

/**
 * Fills the blank fields of a file from what the service extracted. A value the file already
 * holds is never replaced; `autoFields` lists the keys that were filled.
 */
export function fillMetadataFromExtraction(
  metadata: SheetFields,
  status: Extraction,
): { metadata: SheetFields; autoFields: string[] } {
  const extracted: Record<string, string | null | undefined> = {
    sheet_number: status.sheetNumber,
    sheet_title: status.sheetTitle,
  };
  const filled: SheetFields = { ...metadata };
  const autoFields: string[] = [];
  for (const { key } of EditableFields) {
    const raw = extracted[key];
    const value = typeof raw === 'string' ? raw.trim() : '';
    if (value !== '' && isBlank(filled[key])) {
      filled[key] = value;
      autoFields.push(key);
    }
  }
  return { metadata: filled, autoFields };
}
