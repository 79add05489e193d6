/** True for a real calendar day written "YYYY-MM-DD" (so not "2025-02-30", nor "March 2025"). */
export function isCalendarDate(text: string): boolean {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const day = new Date(Date.UTC(y, mo - 1, d));
  return day.getUTCFullYear() === y && day.getUTCMonth() === mo - 1 && day.getUTCDate() === d;
}

/**
 * A release's day in the user's locale ("March 1, 2025"), formatted in UTC so it never
 * shifts. The feed is written by people: anything that is not a real calendar day is shown
 * as it stands rather than guessed at or thrown on.
 */
export function formatReleaseDate(date: string, locale?: string): string {
  if (!isCalendarDate(date)) return date;
  const [y, m, d] = date.split('-').map(Number);
  return new Intl.DateTimeFormat(locale, {
    year: 'numeric',
    month: 'long',
    day: 'numeric',
    timeZone: 'UTC',
  }).format(new Date(Date.UTC(y, m - 1, d)));
}
