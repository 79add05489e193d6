export interface FilenameToken {
  token: string;
  label: string;
}

/** The only tokens a template knows; any other text in braces is literal. */
export const FILENAME_TOKENS: readonly FilenameToken[] = Object.freeze([
  Object.freeze({ token: '{prefix}', label: 'Number' }),
  Object.freeze({ token: '{sheet_number}', label: 'Sheet Number' }),
  Object.freeze({ token: '{sheet_title}', label: 'Sheet Title' }),
  Object.freeze({ token: '{original}', label: 'Original Name' }),
]);

export const DEFAULT_FILENAME_TEMPLATE = '{prefix} {sheet_number} - {sheet_title}';

/** The naming settings that go together into every rendered name. */
export interface FilenameFormat {
  filenameTemplate: string;
  prefixWidth: number;
  prefixStart: number;
}
