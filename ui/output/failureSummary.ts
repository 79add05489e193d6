/**
 * One text for the failures of a run: the first failure's message, and how many failures
 * said something else, so a run whose files failed for different reasons does not show one
 * reason for all of them.
 */
export function failureSummary(messages: readonly (string | undefined)[], fallback: string): string {
  const texts = messages.map((m) => m || fallback);
  const first = texts[0] ?? fallback;
  const others = texts.filter((t) => t !== first).length;
  return others === 0 ? first : `${first}, and ${others} other error${others === 1 ? '' : 's'}`;
}
