import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  loadReleases,
  markReleasesSeen,
  parseReleaseNote,
  ReleasesStore,
  seedLastSeenVersion,
  unseenReleases,
  type ReleaseNote,
} from './releases';
import { FEED_URL, fetchReleaseNotes, WHATS_NEW_CACHE_KEY } from './releasesFeed';

// APP_VERSION is 0.6.1; the web domain of a test run is lunvar.app.
const entry = (version: string, extra: Record<string, unknown> = {}) => ({
  version,
  date: '2025-03-01',
  headline: `Release ${version}`,
  summary: ['Faster uploads'],
  url: `https://lunvar.app/releases/${version}`,
  embedUrl: `https://www.lunvar.app/embed/${version}`,
  ...extra,
});
const note = (version: string, extra: Partial<ReleaseNote> = {}): ReleaseNote => ({ ...entry(version), feature: false, ...extra });
const versions = (list: ReleaseNote[]) => list.map((r) => r.version);

let feed: ReturnType<typeof vi.fn>;
const answer = (body: unknown, status = 200) =>
  feed.mockResolvedValue(new Response(typeof body === 'string' ? body : JSON.stringify(body), { status }));
const cache = (releases: unknown[]) => localStorage.setItem(WHATS_NEW_CACHE_KEY, JSON.stringify({ releases }));
let warn: ReturnType<typeof vi.spyOn>;
const storageSpies: Array<{ mockRestore(): void }> = [];
/** Local storage refusing one operation, as a full or unavailable store does. */
function storageFails(method: 'getItem' | 'setItem', error: Error) {
  storageSpies.push(
    vi.spyOn(localStorage, method).mockImplementation(() => {
      throw error;
    }),
  );
}

beforeEach(() => {
  localStorage.clear();
  ReleasesStore.setState({ releases: [], lastSeen: null });
  feed = vi.fn();
  vi.stubGlobal('fetch', feed);
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  storageSpies.splice(0).forEach((spy) => spy.mockRestore());
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('parseReleaseNote', () => {
  it('keeps the seven fields and drops any other key', () => {
    expect(parseReleaseNote({ ...entry('0.6.1'), feature: true, draft: 1 })).toEqual(note('0.6.1', { feature: true }));
  });

  it.each([
    ['the text true', 'true'],
    ['the number 1', 1],
    ['missing', undefined],
  ])('a feature flag that is %s is not a feature', (_, feature) => {
    expect(parseReleaseNote(entry('0.6.1', { feature }))?.feature).toBe(false);
  });

  it.each([
    ['an empty summary', { summary: [] }],
    ['an empty summary line', { summary: ['ok', ''] }],
    ['a summary that is text', { summary: 'Faster' }],
    ['an empty headline', { headline: '' }],
    ['a numeric version', { version: 7 }],
    ['no date', { date: undefined }],
    ['no embedded page', { embedUrl: undefined }],
    // Opened by the system or framed in the window: only the service's web site.
    ['a local path as release page', { url: '/home/user/.bashrc' }],
    ['a file address as release page', { url: 'file:///etc/passwd' }],
    ['a page on another site', { url: 'https://evil.test/0.6.1' }],
    ['an embedded data page', { embedUrl: 'data:text/html,<script>alert(1)</script>' }],
    ['an embedded page on another site', { embedUrl: 'https://evil.test/embed' }],
    ['a plain-http embedded page', { embedUrl: 'http://lunvar.app/embed' }],
  ])('drops an entry with %s', (_, change) => {
    expect(parseReleaseNote(entry('0.6.1', change))).toBeUndefined();
  });

  it.each([null, [], 'release', 3])('drops %j', (value) => {
    expect(parseReleaseNote(value)).toBeUndefined();
  });

  it('keeps a date that is not a calendar day as written', () => {
    expect(parseReleaseNote(entry('0.6.1', { date: 'March 2025' }))?.date).toBe('March 2025');
  });
});

describe('fetchReleaseNotes', () => {
  it('asks with a revalidating GET and caches the valid entries newest first, equal versions in feed order', async () => {
    answer({
      releases: [entry('0.5.0'), entry('0.6.1', { headline: 'first' }), entry('0.6.1', { summary: [] }), entry('0.6.1.0', { headline: 'second' }), entry('0.10.0')],
    });
    const releases = await fetchReleaseNotes();
    expect(feed).toHaveBeenCalledWith(FEED_URL, { cache: 'no-cache' });
    expect(FEED_URL).toBe('https://lunvar.app/whats-new.json');
    expect(releases.map((r) => [r.version, r.headline])).toEqual([
      ['0.10.0', 'Release 0.10.0'],
      ['0.6.1', 'first'],
      ['0.6.1.0', 'second'],
      ['0.5.0', 'Release 0.5.0'],
    ]);
    expect(JSON.parse(localStorage.getItem(WHATS_NEW_CACHE_KEY)!)).toEqual({ releases });
  });

  it.each([
    ['an error status', () => answer({ releases: [] }, 503), 'HTTP 503'],
    ['releases that are not a list', () => answer({ releases: {} }), 'malformed payload'],
    ['a list document', () => answer([entry('0.6.1')]), 'malformed payload'],
    ['a null document', () => answer('null'), 'malformed payload'],
    ['text that is not JSON', () => answer('<html>'), undefined],
    ['no network', () => feed.mockRejectedValue(new TypeError('Failed to fetch')), 'Failed to fetch'],
  ])('on %s warns and answers the cached list, which stays', async (_, script, message) => {
    cache([entry('0.5.0')]);
    script();
    expect(versions(await fetchReleaseNotes())).toEqual(['0.5.0']);
    expect(warn).toHaveBeenCalledWith('[whats-new] load failed:', expect.anything());
    if (message) expect(String(warn.mock.calls[0][1])).toContain(message);
    expect(versions(JSON.parse(localStorage.getItem(WHATS_NEW_CACHE_KEY)!).releases)).toEqual(['0.5.0']);
  });

  it('answers the fresh list when the cache cannot be written', async () => {
    answer({ releases: [entry('0.6.1')] });
    storageFails('setItem', new DOMException('quota', 'QuotaExceededError'));
    expect(versions(await fetchReleaseNotes())).toEqual(['0.6.1']);
    expect(warn).toHaveBeenCalledWith('[whats-new] cache write failed:', expect.anything());
    expect(warn).not.toHaveBeenCalledWith('[whats-new] load failed:', expect.anything());
  });
});

describe('loadReleases', () => {
  it('publishes the cached list first, then the fetched one, never a release newer than the running version', async () => {
    localStorage.setItem('lunvar_last_seen_version', '0.6.0');
    cache([entry('0.5.0'), entry('0.7.0')]);
    let respond!: (r: Response) => void;
    feed.mockReturnValue(new Promise<Response>((resolve) => (respond = resolve)));

    const loading = loadReleases();
    await vi.waitFor(() => expect(feed).toHaveBeenCalled());
    expect(ReleasesStore.getState()).toMatchObject({ lastSeen: '0.6.0' });
    expect(versions(ReleasesStore.getState().releases)).toEqual(['0.5.0']);

    respond(new Response(JSON.stringify({ releases: [entry('0.5.0'), entry('0.6.2'), entry('0.7.0'), entry('0.6.1')] })));
    await loading;
    expect(versions(ReleasesStore.getState().releases)).toEqual(['0.6.1', '0.5.0']);
  });

  it('offline with a cache keeps the cached releases; offline without one leaves the list empty', async () => {
    feed.mockRejectedValue(new TypeError('Failed to fetch'));
    await loadReleases();
    expect(ReleasesStore.getState()).toEqual({ releases: [], lastSeen: null });

    cache([entry('0.6.0'), entry('0.6.1')]);
    await loadReleases();
    expect(versions(ReleasesStore.getState().releases)).toEqual(['0.6.1', '0.6.0']);
  });

  it('drops cached entries that the current rules refuse', async () => {
    cache([entry('0.6.0', { url: '/home/user' }), entry('0.5.0'), { version: '0.4.0' }]);
    feed.mockRejectedValue(new TypeError('offline'));
    await loadReleases();
    expect(versions(ReleasesStore.getState().releases)).toEqual(['0.5.0']);
  });

  it('publishes nothing when the settings cannot be read', async () => {
    cache([entry('0.6.1')]);
    answer({ releases: [entry('0.6.1')] });
    storageFails('getItem', new Error('storage gone'));
    await expect(loadReleases()).rejects.toThrow('storage gone');
    expect(ReleasesStore.getState()).toEqual({ releases: [], lastSeen: null });
  });
});

describe('seen releases', () => {
  const list = [note('0.6.1'), note('0.6.0'), note('0.5.0')];

  it.each([
    ['0.6.0', ['0.6.1']],
    ['0.6.1', []],
    [null, ['0.6.1', '0.6.0', '0.5.0']],
  ])('with last seen %s the unseen releases are %j', (lastSeen, unseen) => {
    expect(versions(unseenReleases(list, lastSeen))).toEqual(unseen);
  });

  it('marking records the running version, not the newest release', async () => {
    ReleasesStore.setState({ releases: [note('0.6.0')], lastSeen: '0.5.0' });
    await markReleasesSeen();
    expect(localStorage.getItem('lunvar_last_seen_version')).toBe('0.6.1');
    expect(ReleasesStore.getState().lastSeen).toBe('0.6.1');
  });

  it('a failed write leaves the last seen version as it was', async () => {
    ReleasesStore.setState({ lastSeen: '0.5.0' });
    storageFails('setItem', new Error('full'));
    await expect(markReleasesSeen()).rejects.toThrow('full');
    expect(ReleasesStore.getState().lastSeen).toBe('0.5.0');
  });

  it('seeding writes the running version on a first start only', async () => {
    await seedLastSeenVersion();
    expect(localStorage.getItem('lunvar_last_seen_version')).toBe('0.6.1');
    expect(ReleasesStore.getState().lastSeen).toBe('0.6.1');

    localStorage.setItem('lunvar_last_seen_version', '0.4.0');
    ReleasesStore.setState({ lastSeen: null });
    await seedLastSeenVersion();
    expect(localStorage.getItem('lunvar_last_seen_version')).toBe('0.4.0');
    expect(ReleasesStore.getState().lastSeen).toBeNull();
  });
});
