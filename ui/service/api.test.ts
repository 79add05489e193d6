import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CreditsStore } from '../foundation/creditsStore';
import { ApiClient, ApiException, resolveBaseUrl } from './api';
import { recordingFetch } from './testing/recordingFetch';

const BASE = 'https://svc.test/api/v1';
const EU = 'https://eu.svc.test/api/v1';

function client(token: string | null = 'tok'): ApiClient {
  const c = new ApiClient(BASE);
  c.setToken(token);
  return c;
}

async function settle<T>(p: Promise<T>): Promise<{ value?: T; error?: unknown }> {
  try {
    return { value: await p };
  } catch (error) {
    return { error };
  }
}

beforeEach(() => {
  localStorage.clear();
  CreditsStore.setState({ balance: null, low: false });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('rate limiting', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it.each([
    ['2.5', 2500],
    ['1', 1000],
    ['0', 1000],
    ['-3', 1000],
    ['Wed, 21 Oct 2015 07:28:00 GMT', 1000],
    ['soon', 1000],
    [null, 1000],
    ['45', 45000],
    ['120', 60000],
    ['3000000', 60000],
  ])('Retry-After %s waits %i ms before the retry', async (retryAfter, wait) => {
    vi.spyOn(Math, 'random').mockReturnValue(0);
    const headers: Record<string, string> = retryAfter === null ? {} : { 'Retry-After': retryAfter };
    const { stub } = recordingFetch({ status: 429, json: {}, headers }, { json: { ok: true } });
    const result = client().fetch('/documents/status');

    await vi.advanceTimersByTimeAsync(wait - 1);
    expect(stub).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(stub).toHaveBeenCalledTimes(2);
    await expect(result).resolves.toEqual({ ok: true });
  });

  it('adds up to 499 ms of whole-millisecond jitter', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.9999);
    const { stub } = recordingFetch({ status: 429, json: {}, headers: { 'Retry-After': '2.5' } }, { json: {} });
    const result = client().fetch('/x');
    await vi.advanceTimersByTimeAsync(2998);
    expect(stub).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(stub).toHaveBeenCalledTimes(2);
    await result;
  });

  it('backs off five times on six 429s, then raises the sixth; retried answers are not read', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0);
    const retried = { status: 429, json: { credits: { balance: 7, low: true } } };
    const { requests } = recordingFetch(retried, retried, retried, retried, retried, {
      status: 429,
      json: { error: 'rate_limited', message: 'Slow down' },
    });
    const outcome = settle(client().fetch('/documents/status', { method: 'POST', body: '{"ids":[]}' }));
    await vi.advanceTimersByTimeAsync(31000);
    const { error } = await outcome;

    const waits = requests.slice(1).map((r, i) => r.at - requests[i].at);
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000]);
    expect(requests.every((r) => r.body === '{"ids":[]}' && r.method === 'POST')).toBe(true);
    expect(error).toBeInstanceOf(ApiException);
    expect(error).toMatchObject({ status: 429, code: 'rate_limited', message: 'Slow down' });
    expect(CreditsStore.getState().balance).toBeNull();
  });
});

describe('answer handling', () => {
  it.each([
    {
      name: '204 gives null without touching credits',
      answer: { status: 204 },
      value: null,
      credits: { balance: null, low: false },
    },
    {
      name: 'an error body with credits updates them and still raises',
      answer: {
        status: 402,
        json: { error: 'out_of_credits', message: 'You are out of credits.', credits: { balance: 0, low: true } },
      },
      exception: { status: 402, code: 'out_of_credits', message: 'You are out of credits.' },
      credits: { balance: 0, low: true },
    },
    {
      name: 'an error body without message or code raises with an empty message',
      answer: { status: 500, json: {} },
      exception: { status: 500, code: undefined, message: '' },
      credits: { balance: null, low: false },
    },
    {
      name: 'a 409 other than wrong_region raises without renewal',
      answer: { status: 409, json: { error: 'conflict', message: 'Already confirmed' } },
      exception: { status: 409, code: 'conflict', message: 'Already confirmed' },
      credits: { balance: null, low: false },
    },
    {
      name: 'an HTML 502 page is a parse error, not an ApiException',
      answer: { status: 502, text: '<html><body>Bad gateway</body></html>', headers: { 'Content-Type': 'text/html' } },
      parseError: true,
      credits: { balance: null, low: false },
    },
    {
      name: 'an empty success body is a parse error',
      answer: { status: 200, text: '' },
      parseError: true,
      credits: { balance: null, low: false },
    },
    {
      name: 'credits on a success answer are captured',
      answer: { json: { ok: 1, credits: { balance: 12, low: false } } },
      value: { ok: 1, credits: { balance: 12, low: false } },
      credits: { balance: 12, low: false },
    },
    {
      name: 'credits whose balance is text are ignored',
      answer: { json: { credits: { balance: '12', low: true } } },
      value: { credits: { balance: '12', low: true } },
      credits: { balance: null, low: false },
    },
    {
      name: 'credits without a balance are ignored',
      answer: { json: { credits: { low: true } } },
      value: { credits: { low: true } },
      credits: { balance: null, low: false },
    },
  ])('$name', async ({ answer, value, exception, parseError, credits }) => {
    recordingFetch(answer);
    const c = client();
    c.setReauthHandler(vi.fn(async () => 'new'));
    const outcome = await settle(c.fetch('/documents/status'));
    if (exception) {
      expect(outcome.error).toBeInstanceOf(ApiException);
      expect(outcome.error).toMatchObject({ name: 'ApiException', ...exception });
    } else if (parseError) {
      expect(outcome.error).toBeInstanceOf(SyntaxError);
    } else {
      expect(outcome.value).toEqual(value);
    }
    const { balance, low } = CreditsStore.getState();
    expect({ balance, low }).toEqual(credits);
  });

  it('passes a transport failure on unchanged, without retrying', async () => {
    const failure = new TypeError('Failed to fetch');
    const { stub } = recordingFetch(failure);
    await expect(client().fetch('/x')).rejects.toBe(failure);
    expect(stub).toHaveBeenCalledTimes(1);
  });
});

describe('time-out', () => {
  /** A service that takes the request and never answers, as a hung one does; aborting ends it. */
  function hungService() {
    const stub = vi.fn(
      (_url: string, init: RequestInit = {}) =>
        new Promise<Response>((_resolve, reject) => {
          init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        }),
    );
    vi.stubGlobal('fetch', stub);
    return stub;
  }

  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('gives an attempt up after 30 s with a logged error', async () => {
    hungService();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const result = settle(client().fetch('/documents/status', { method: 'POST', body: '{}' }));
    await vi.advanceTimersByTimeAsync(29_999);
    expect(errors).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    const { error } = await result;
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(ApiException);
    expect((error as Error).message).toBe('The service did not answer in time');
    expect(errors).toHaveBeenCalledWith('[service] POST /documents/status gave no answer within 30 s');
  });

  it('times each attempt on its own and not the wait a Retry-After asks for', async () => {
    vi.spyOn(Math, 'random').mockReturnValue(0);
    const { stub } = recordingFetch({ status: 429, json: {}, headers: { 'Retry-After': '45' } }, { json: { ok: true } });
    const result = client().fetch('/documents/status');
    await vi.advanceTimersByTimeAsync(45_000);
    expect(stub).toHaveBeenCalledTimes(2);
    await expect(result).resolves.toEqual({ ok: true });
  });

  it('also bounds an answer whose body never ends', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async (_url: string, init: RequestInit = {}) => {
        const body = new ReadableStream({
          start(controller) {
            init.signal?.addEventListener('abort', () => controller.error(new DOMException('aborted', 'AbortError')));
          },
        });
        return new Response(body, { status: 200 });
      }),
    );
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const result = settle(client().fetch('/documents/status'));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(((await result).error as Error).message).toBe('The service did not answer in time');
  });
});

describe('headers', () => {
  it('sends the JSON headers on every request and the token over any caller value', async () => {
    const { requests } = recordingFetch({ json: {} });
    await client('abc').fetch('/documents/x', { headers: { Accept: 'text/plain', authorization: 'Bearer forged' } });
    const h = requests[0].headers;
    expect(h.get('Content-Type')).toBe('application/json');
    expect(h.get('Accept')).toBe('text/plain');
    expect(h.get('Authorization')).toBe('Bearer abc');
  });

  it('sends no Authorization header without a token', async () => {
    const { requests } = recordingFetch({ json: {} });
    await client(null).fetch('/documents/x');
    expect(requests[0].headers.has('Authorization')).toBe(false);
    expect(requests[0].headers.get('Accept')).toBe('application/json');
  });
});

describe('re-authentication', () => {
  it('shares one renewal between concurrent 401s and re-sends each request once', async () => {
    let release!: (token: string) => void;
    const hook = vi.fn(() => new Promise<string | null>((r) => (release = r)));
    const { requests } = recordingFetch((req) => {
      if (req.headers.get('Authorization') !== 'Bearer fresh') return { status: 401, json: { error: 'unauthorized' } };
      return req.url.endsWith('/a') ? { json: { ok: 'a' } } : { status: 401, json: { error: 'unauthorized' } };
    });
    const c = client('stale');
    c.setReauthHandler(hook);

    const a = settle(c.fetch('/a'));
    const b = settle(c.fetch('/b'));
    await vi.waitFor(() => expect(requests).toHaveLength(2));
    expect(c.reauthing).not.toBeNull();
    release('fresh');
    const [ra, rb] = await Promise.all([a, b]);

    expect(hook).toHaveBeenCalledTimes(1);
    expect(ra.value).toEqual({ ok: 'a' });
    expect(rb.error).toMatchObject({ status: 401 });
    expect(requests.map((r) => r.headers.get('Authorization'))).toEqual([
      'Bearer stale',
      'Bearer stale',
      'Bearer fresh',
      'Bearer fresh',
    ]);
    expect(c.reauthing).toBeNull();
  });

  it('re-sends a wrong_region request to the base that is current after renewal', async () => {
    const { requests } = recordingFetch({ status: 409, json: { error: 'wrong_region' } }, { json: { data: [] } });
    const c = client();
    c.setReauthHandler(async () => {
      c.setDataBaseUrl(EU);
      return 'moved';
    });
    await expect(c.fetch('/documents/status')).resolves.toEqual({ data: [] });
    expect(requests.map((r) => r.url)).toEqual([`${BASE}/documents/status`, `${EU}/documents/status`]);
  });

  it.each([
    ['no hook', null],
    ['a hook that yields no token', async () => null],
    ['a hook that yields an empty token', async () => ''],
  ])('raises the 401 with %s', async (_name, hook) => {
    const { stub } = recordingFetch({ status: 401, json: { error: 'unauthorized', message: 'Sign in again' } });
    const c = client();
    c.setReauthHandler(hook);
    await expect(c.fetch('/x')).rejects.toMatchObject({ status: 401, message: 'Sign in again' });
    expect(stub).toHaveBeenCalledTimes(1);
  });

  it('rejects every waiting request with the error of a failing hook', async () => {
    recordingFetch({ status: 401, json: {} });
    const c = client();
    const failure = new Error('sign-in window closed');
    const hook = vi.fn(async () => {
      throw failure;
    });
    c.setReauthHandler(hook);
    const results = await Promise.all([settle(c.fetch('/a')), settle(c.fetch('/b'))]);
    expect(results.map((r) => r.error)).toEqual([failure, failure]);
    expect(hook).toHaveBeenCalledTimes(1);
  });

  it('starts a new renewal for a 401 met after the last one settled', async () => {
    recordingFetch((req) =>
      req.headers.get('Authorization') === 'Bearer tok' ? { status: 401, json: {} } : { json: {} },
    );
    const c = client();
    const hook = vi.fn(async () => 'renewed');
    c.setReauthHandler(hook);
    await c.fetch('/a');
    c.setToken('tok');
    await c.fetch('/b');
    expect(hook).toHaveBeenCalledTimes(2);
  });
});

describe('base URL', () => {
  it.each([
    ['/documents/status', EU, EU],
    ['/portal/link', EU, BASE],
    ['/portal/link/x', EU, EU],
    ['/documents/status', null, BASE],
    ['/documents/status', '', BASE],
    ['/documents/status', 'http://127.0.0.1:47321/api/v1', 'http://127.0.0.1:47321/api/v1'],
    ['/documents/status', 'http://localhost:8080/api/v1', 'http://localhost:8080/api/v1'],
    ['/documents/status', 'http://[::1]:8080/api/v1', 'http://[::1]:8080/api/v1'],
    ['/documents/status', 'http://eu.svc.test/api/v1', BASE],
    ['/documents/status', 'http://127.0.0.1.evil.test/api/v1', BASE],
    ['/documents/status', 'ftp://eu.svc.test/api/v1', BASE],
    ['/documents/status', 'javascript:alert(1)//', BASE],
    ['/documents/status', 'eu.svc.test/api/v1', BASE],
  ])('%s with account base %s goes to %s', (path, dataBaseUrl, expected) => {
    expect(resolveBaseUrl(path, dataBaseUrl, BASE)).toBe(expected);
  });

  it('keeps the account base in local storage and reads it back when created', async () => {
    const c = client();
    c.setDataBaseUrl(EU);
    expect(localStorage.getItem('lunvar_api_base_url')).toBe(EU);
    const { requests } = recordingFetch({ json: {} });
    await new ApiClient(BASE).fetch('/documents/status');
    expect(requests[0].url).toBe(`${EU}/documents/status`);

    c.clearToken();
    expect(c.token).toBeNull();
    expect(c.dataBaseUrl).toBeNull();
    expect(localStorage.getItem('lunvar_api_base_url')).toBeNull();
  });
});
