export const MAX_RATE_LIMIT_RETRIES = 5;

const BACKOFF_START_MS = 1000;
const BACKOFF_CAP_MS = 30000;
/**
 * A service-given wait is honoured up to a minute: a longer one would stall an upload
 * without end, and one past the timer limit (2^31-1 ms) would fire at once.
 */
export const RETRY_AFTER_CAP_MS = 60000;
const JITTER_SPAN_MS = 500;

/**
 * The wait before retry number `attempt` + 1 of a request answered 429. Retry-After counts
 * seconds (fractions kept); anything that is not a positive number (absent, 0, an HTTP
 * date) falls back to exponential backoff. Jitter keeps concurrent requests apart.
 */
export function rateLimitWait(retryAfter: string | null, attempt: number, random: () => number = Math.random): number {
  const seconds = Number(retryAfter);
  const base =
    Number.isFinite(seconds) && seconds > 0
      ? Math.min(seconds * 1000, RETRY_AFTER_CAP_MS)
      : Math.min(BACKOFF_START_MS * 2 ** attempt, BACKOFF_CAP_MS);
  return base + Math.floor(random() * JITTER_SPAN_MS);
}
