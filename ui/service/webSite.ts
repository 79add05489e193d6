// The service's web site: where the release-notes feed and the release pages live.

export const SERVICE_WEB_DOMAIN: string = __SERVICE_WEB_DOMAIN__;
/** "https://" + the web domain; a development build sets the local double's address. */
export const SERVICE_WEB_SITE: string = __SERVICE_WEB_SITE__.replace(/\/+$/, '');

export interface WebSite {
  domain: string;
  site: string;
}

const CONFIGURED: WebSite = { domain: SERVICE_WEB_DOMAIN, site: SERVICE_WEB_SITE };

function loopbackOrigin(site: string): string | null {
  let url: URL;
  try {
    url = new URL(site);
  } catch {
    return null;
  }
  const host = url.hostname;
  const loopback =
    host === 'localhost' ||
    host.endsWith('.localhost') ||
    host === '[::1]' ||
    /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
  return loopback ? url.origin : null;
}

/**
 * Whether an address from outside (a feed entry) may be opened by the system or framed:
 * the same text test as the host's open scope for https addresses (the web domain or one
 * sub-domain label of it, then nothing or a path), so what passes here also opens there.
 * A site on this machine (the development double) is admitted with its own host and port.
 */
export function isServiceWebAddress(address: string, web: WebSite = CONFIGURED): boolean {
  return addressTest(web)(address);
}

// Made once per site: a feed asks for every entry twice.
const tests = new Map<string, (address: string) => boolean>();

function addressTest({ domain, site }: WebSite): (address: string) => boolean {
  const key = `${domain} ${site}`;
  let test = tests.get(key);
  if (!test) {
    const scope = new RegExp(`^https://([a-z0-9-]+\\.)?${domain.replaceAll('.', '\\.')}(/.*)?$`);
    const origin = loopbackOrigin(site);
    test = (address) =>
      scope.test(address) || (origin !== null && (address === origin || address.startsWith(`${origin}/`)));
    tests.set(key, test);
  }
  return test;
}
