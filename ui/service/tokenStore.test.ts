import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingFetch } from './testing/recordingFetch';

const invoke = vi.fn();
let inShell = false;

vi.mock('../foundation/bridge', () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  hasBridge: () => inShell,
}));

/** The module's own client, created afresh as on a page load. */
async function freshClient() {
  vi.resetModules();
  return (await import('./api')).api;
}

async function authorizationOfFirstRequest(c: { fetch(path: string): Promise<unknown> }) {
  const { requests } = recordingFetch({ json: {} });
  await c.fetch('/documents/status');
  return requests[0].headers.get('Authorization');
}

beforeEach(() => {
  localStorage.clear();
  invoke.mockReset();
  inShell = false;
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('service token storage', () => {
  it('in a browser takes a token left in local storage into memory only', async () => {
    localStorage.setItem('lunvar_token', 'old');
    const c = await freshClient();
    expect(localStorage.getItem('lunvar_token')).toBeNull();
    expect(await authorizationOfFirstRequest(c)).toBe('Bearer old');
    expect(invoke).not.toHaveBeenCalled();
  });

  it('in the host moves a token left in local storage into the secret store', async () => {
    inShell = true;
    invoke.mockResolvedValue(null);
    localStorage.setItem('lunvar_token', 'old');
    const c = await freshClient();
    expect(await authorizationOfFirstRequest(c)).toBe('Bearer old');
    expect(invoke).toHaveBeenCalledWith('plugin:secret|set', { key: 'lunvar_token', value: 'old' });
    expect(localStorage.getItem('lunvar_token')).toBeNull();
  });

  it('in the host removes the local copy only once the secret store has taken it', async () => {
    inShell = true;
    let stored!: () => void;
    invoke.mockImplementation((cmd: string) =>
      cmd === 'plugin:secret|set' ? new Promise<null>((r) => (stored = () => r(null))) : Promise.resolve(null),
    );
    localStorage.setItem('lunvar_token', 'old');
    const c = await freshClient();
    expect(await authorizationOfFirstRequest(c)).toBe('Bearer old');
    expect(localStorage.getItem('lunvar_token')).toBe('old');
    stored();
    await vi.waitFor(() => expect(localStorage.getItem('lunvar_token')).toBeNull());
  });

  it('a secret store that does not answer within 3 s counts as no stored token, with one warning', async () => {
    vi.useFakeTimers();
    inShell = true;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    invoke.mockImplementation((cmd: string) => (cmd === 'plugin:secret|get' ? new Promise(() => {}) : Promise.resolve(null)));
    const c = await freshClient();
    const { requests } = recordingFetch({ json: {} });
    const first = c.fetch('/documents/status');
    await vi.advanceTimersByTimeAsync(2999);
    expect(requests).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await first;
    await c.fetch('/documents/status');
    expect(requests.map((r) => r.headers.get('Authorization'))).toEqual([null, null]);
    expect(warn).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
  });

  it('in the host starts from the secret store, and the first request waits for it', async () => {
    inShell = true;
    invoke.mockImplementation(async (cmd: string) => (cmd === 'plugin:secret|get' ? 'saved' : '0.6.1'));
    const c = await freshClient();
    expect(await authorizationOfFirstRequest(c)).toBe('Bearer saved');
    expect(invoke).toHaveBeenCalledWith('plugin:secret|get', { key: 'lunvar_token' });
  });

  it('a token set before the secret store answers is not replaced by the stored one', async () => {
    inShell = true;
    let answer!: (v: string) => void;
    invoke.mockImplementation((cmd: string) =>
      cmd === 'plugin:secret|get' ? new Promise((r) => (answer = r)) : Promise.resolve(null),
    );
    const c = await freshClient();
    c.setToken('signed-in');
    answer('stale');
    expect(await authorizationOfFirstRequest(c)).toBe('Bearer signed-in');
  });

  it('without a secret store keeps the token in memory and warns once', async () => {
    inShell = true;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    invoke.mockImplementation(async (cmd: string) => {
      if (cmd.startsWith('plugin:secret|')) throw 'secret store unavailable: no provider';
      return '0.6.1';
    });
    localStorage.setItem('lunvar_token', 'old');
    const c = await freshClient();
    const { saveToken, loadStoredToken } = await import('./tokenStore');
    await saveToken('next');
    await expect(loadStoredToken()).resolves.toBeNull();

    expect(await authorizationOfFirstRequest(c)).toBe('Bearer old');
    // Not lost: the next start tries the secret store again.
    expect(localStorage.getItem('lunvar_token')).toBe('old');
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it('saving null removes the stored token', async () => {
    inShell = true;
    invoke.mockResolvedValue(null);
    vi.resetModules();
    const { saveToken } = await import('./tokenStore');
    await saveToken(null);
    expect(invoke).toHaveBeenCalledWith('plugin:secret|delete', { key: 'lunvar_token' });
  });
});
