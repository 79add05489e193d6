import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';

const env = vi.hoisted(() => ({ inShell: true, answers: new Map<string, (exists: boolean) => void>() }));
vi.mock('../foundation/environment', () => ({ isInShell: () => env.inShell }));
vi.mock('../foundation/hostBridge', () => ({
  localFileExists: (path: string) => new Promise<boolean>((resolve) => env.answers.set(path, resolve)),
}));

const { useViewedMissing } = await import('./viewedMissing');

afterEach(() => {
  cleanup();
  env.answers.clear();
  env.inShell = true;
});

function follow(path: string | null) {
  const report = vi.fn();
  const hook = renderHook(({ p }) => useViewedMissing(p, report), { initialProps: { p: path } });
  return { report, hook };
}

describe('useViewedMissing', () => {
  it('reports a gone file, and drops an answer for a path that has changed since', async () => {
    const { report, hook } = follow('/d/a.pdf');
    hook.rerender({ p: '/d/b.pdf' });
    await act(async () => env.answers.get('/d/a.pdf')!(false));
    expect(report).not.toHaveBeenCalled();
    await act(async () => env.answers.get('/d/b.pdf')!(false));
    expect(report).toHaveBeenCalledWith(true);
  });

  it.each([
    ['no viewed path', null, true],
    ['a plain browser', '/d/a.pdf', false],
  ])('is false at once with %s', (_, path, inShell) => {
    env.inShell = inShell;
    const { report } = follow(path);
    expect(report).toHaveBeenCalledWith(false);
    expect(env.answers.size).toBe(0);
  });
});
