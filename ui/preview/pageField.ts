/** What the page-number field keeps of the typed text: digits only, at most four. */
export function pageFieldText(typed: string): string {
  return typed.replace(/\D+/g, '').slice(0, 4);
}
