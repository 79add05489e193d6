// The service's web site as the program meets it: the release-notes feed, a page per
// release (the page itself and the one embedded in the "What's new" dialog) and the
// account's usage page.

/** Releases of the default feed: one newer than the program, so a client must filter it. */
export const DEFAULT_RELEASES = [
  { version: '0.7.0', date: '2027-02-01', headline: 'Review many sheets at once', feature: true, summary: ['Accept a whole set of sheets in one step.'] },
  { version: '0.6.1', date: '2026-12-01', headline: 'Upright exports', feature: true, summary: ['Exported copies stand upright.', 'Previews open faster.'] },
  { version: '0.6.0', date: '2026-10-15', headline: 'Data rules', feature: false, summary: ['Clean up read fields with rules of your own.'] },
];

const escapeHtml = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

const page = (title, body, style = '') =>
  `<!doctype html><html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>${style}</head><body>${body}</body></html>`;

// The embedded page paints its own background in the asked theme, as the real site's does:
// the dialog's frame is transparent over the summary that stands in while it loads.
const embedStyle = (theme) => {
  const [background, text] = theme === 'dark' ? ['#292929', '#ffffff'] : ['#ffffff', '#242424'];
  return `<style>html,body{margin:0;min-height:100%;background:${background};color:${text};font-family:sans-serif}body{padding:4px 8px}</style>`;
};

/** The feed document served at /whats-new.json, with the addresses of this web site. */
export function defaultFeed(webOrigin) {
  return {
    releases: DEFAULT_RELEASES.map((r) => ({
      ...r,
      url: `${webOrigin}/releases/${r.version}`,
      embedUrl: `${webOrigin}/releases/${r.version}/embed`,
    })),
  };
}

/**
 * The answer for a web-site path, or null when the path is not one of the site's. `feed` is
 * the document currently served (possibly malformed on purpose); `query` the address's query.
 */
export function webSiteAnswer(path, feed, query = new URLSearchParams()) {
  if (path === '/whats-new.json') {
    return { json: feed, headers: { 'Cache-Control': 'no-cache' } };
  }
  if (path === '/portal/usage') {
    return { text: page('Usage', '<h1>Usage</h1><p>Documents processed this month.</p>'), headers: { 'Content-Type': 'text/html' } };
  }
  const release = path.match(/^\/releases\/([^/]+)(\/embed)?$/);
  if (!release) return null;
  const entries = Array.isArray(feed?.releases) ? feed.releases : [];
  const entry = entries.find((r) => r && r.version === release[1]);
  if (!entry) return { status: 404, text: page('Not found', '<p>No such release.</p>'), headers: { 'Content-Type': 'text/html' } };
  const items = (Array.isArray(entry.summary) ? entry.summary : []).map((s) => `<li>${escapeHtml(s)}</li>`).join('');
  const heading = `<h1>${escapeHtml(entry.headline)}</h1><p>Version ${escapeHtml(entry.version)}, ${escapeHtml(entry.date)}</p>`;
  const style = release[2] ? embedStyle(query.get('theme')) : '';
  return { text: page(`Lunvar ${entry.version}`, `${heading}<ul>${items}</ul>`, style), headers: { 'Content-Type': 'text/html' } };
}
