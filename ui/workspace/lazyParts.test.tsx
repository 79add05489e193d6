import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { deferred } from './lazyParts';

afterEach(cleanup);

type Props = { open: boolean; label: string };
let mounts = 0;

function Shown({ open, label }: Props) {
  const [mount] = useState(() => ++mounts);
  return open ? <span data-testid="part">{`${label} ${mount}`}</span> : null;
}

// A module whose arrival the test decides.
function controlledModule() {
  let arrive: () => void = () => {};
  const load = vi.fn(() => new Promise<typeof Shown>((resolve) => (arrive = () => resolve(Shown))));
  return { load, arrive: () => act(async () => arrive()) };
}

describe('deferred parts', () => {
  it('is neither fetched nor mounted while hidden, and shows with the latest props once its module arrives', async () => {
    const module = controlledModule();
    const Part = deferred(module.load, (p: Props) => !p.open);
    mounts = 0;
    const view = render(<Part open={false} label="first" />);
    expect(module.load).not.toHaveBeenCalled();
    // Opened by a key before the module is in: the opening is kept, not dropped.
    view.rerender(<Part open label="first" />);
    expect(module.load).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('part')).toBeNull();
    view.rerender(<Part open label="second" />);
    await module.arrive();
    expect(screen.getByTestId('part').textContent).toBe('second 1');
    // Closed and opened again: the same mounted part, state and all; fetched once.
    view.rerender(<Part open={false} label="second" />);
    view.rerender(<Part open label="third" />);
    expect(screen.getByTestId('part').textContent).toBe('third 1');
    expect(module.load).toHaveBeenCalledTimes(1);
  });

  it('fetched ahead, it mounts at once when shown, and a fetch that failed ahead is tried again', async () => {
    const failing = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue(Shown);
    const Part = deferred(failing, (p: Props) => !p.open);
    await expect(Part.preload()).rejects.toThrow('offline');
    await Part.preload();
    mounts = 0;
    render(<Part open label="ready" />);
    expect(screen.getByTestId('part').textContent).toBe('ready 1');
    expect(failing).toHaveBeenCalledTimes(2);
  });
});
