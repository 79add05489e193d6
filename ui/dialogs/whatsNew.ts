/**
 * The embedded release page's address for the theme. Set through the query, so an address
 * that already has a query or a fragment keeps them and stays valid.
 */
export function embedAddress(embedUrl: string, dark: boolean): string {
  const theme = dark ? 'dark' : 'light';
  try {
    const url = new URL(embedUrl);
    url.searchParams.set('theme', theme);
    return url.toString();
  } catch {
    // Only addresses of the service's web site reach here, and those parse; this keeps the
    // page rather than throwing should one ever not.
    return `${embedUrl}?theme=${theme}`;
  }
}
