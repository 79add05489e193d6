import { afterEach, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { RenderErrorBoundary } from './RenderErrorBoundary';

afterEach(cleanup);

function Broken(): never {
  throw new Error('bad render');
}

it('shows a message with a Reload button when a view fails to render', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  render(
    <RenderErrorBoundary>
      <Broken />
    </RenderErrorBoundary>,
  );
  expect(screen.getByRole('alert').textContent).toContain('Something went wrong.');
  expect(screen.getByRole('button', { name: 'Reload' })).toBeTruthy();
  vi.restoreAllMocks();
});
