/** Base of every request while no per-account base is set; ends in "/api/v1". */
export const DEFAULT_BASE_URL: string = __SERVICE_API_BASE_URL__;

/** Paths that always go to the default base, whatever the account's base is. */
export const PATHS_ON_DEFAULT_BASE: readonly string[] = ['/portal/link'];

/**
 * A per-account base comes from local storage or from re-authentication, neither of which
 * we control; the bearer token goes wherever it points. Only https, or plain http to this
 * machine, is trusted with it.
 */
export function isTrustedBaseUrl(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol === 'https:') return true;
  if (parsed.protocol !== 'http:') return false;
  const host = parsed.hostname;
  return (
    host === 'localhost' ||
    host.endsWith('.localhost') ||
    host === '[::1]' ||
    /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host)
  );
}

export function resolveBaseUrl(path: string, dataBaseUrl: string | null | undefined, defaultBase: string): string {
  if (PATHS_ON_DEFAULT_BASE.includes(path)) return defaultBase;
  if (dataBaseUrl && isTrustedBaseUrl(dataBaseUrl)) return dataBaseUrl;
  return defaultBase;
}
