import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SessionFile } from '../store/sessionFiles';
import { REPORT_TEXT, ReportDialog } from './ReportDialog';
import { forgetTakenReports, type ReportDeps } from './reportFile';
import { sessionFile, TestProviders } from './testFiles';

beforeEach(forgetTakenReports);
afterEach(cleanup);

const THANKS = 'Reported — thanks for the feedback.';
const REFUNDED = 'Reported — thanks. This file\'s credit was refunded.';

function show(file: SessionFile, deps?: ReportDeps) {
  const onClose = vi.fn();
  const ui = (f: SessionFile) => (
    <TestProviders>
      <ReportDialog file={f} open onClose={onClose} deps={deps} />
    </TestProviders>
  );
  const view = render(ui(file));
  return { onClose, rerender: (f: SessionFile) => view.rerender(ui(f)) };
}

const button = (name: string) => screen.queryByRole('button', { name }) as HTMLButtonElement | null;

describe('ReportDialog', () => {
  it.each<[string, Partial<SessionFile>, string, string[]]>([
    ['not yet reported', { document_id: 'doc-1' }, REPORT_TEXT, ['Cancel', 'Confirm']],
    ['reported', { reported_at: '2026-03-02T10:00:00Z' }, THANKS, ['Done']],
    ['reported and refunded', { reported_at: '2026-03-02T10:00:00Z', refunded_at: '2026-03-02T10:00:00Z' }, REFUNDED, ['Done']],
  ])('%s', (_, fields, text, buttons) => {
    show(sessionFile(fields));
    expect(screen.getByText(text)).toBeTruthy();
    for (const name of ['Cancel', 'Confirm', 'Done']) expect(!!button(name), name).toBe(buttons.includes(name));
  });

  it('while sending, both buttons are disabled and Confirm reads Reporting…', async () => {
    let answer!: (a: { refunded: boolean }) => void;
    const deps: ReportDeps = {
      reportDocument: () => new Promise((resolve) => (answer = resolve)),
      updateFile: vi.fn(async () => {}),
      now: () => new Date('2026-03-02T10:00:00Z'),
    };
    show(sessionFile({ document_id: 'doc-1' }), deps);
    fireEvent.click(button('Confirm')!);
    expect(button('Reporting…')!.disabled).toBe(true);
    expect(button('Cancel')!.disabled).toBe(true);
    await act(async () => answer({ refunded: false }));
    expect(deps.updateFile).toHaveBeenCalledWith('f1', { reported_at: '2026-03-02T10:00:00.000Z', refunded_at: null });
  });

  it('a report the service took shows as reported even when recording it failed', async () => {
    const deps: ReportDeps = {
      reportDocument: vi.fn(async () => ({ refunded: true })),
      updateFile: () => Promise.reject(new Error('disk full')),
      now: () => new Date(),
    };
    const file = sessionFile({ document_id: 'doc-1' });
    show(file, deps);
    fireEvent.click(button('Confirm')!);
    expect(await screen.findByText(REFUNDED)).toBeTruthy();
    // Reopened with the unchanged record: still reported, nothing to send again.
    cleanup();
    show(file, deps);
    expect(screen.getByText(REFUNDED)).toBeTruthy();
    expect(button('Confirm')).toBeNull();
  });

  it('a refused report leaves the dialog ready for another try', async () => {
    const deps: ReportDeps = {
      reportDocument: vi.fn(() => Promise.reject(new Error('Service unavailable'))),
      updateFile: vi.fn(async () => {}),
      now: () => new Date(),
    };
    show(sessionFile({ document_id: 'doc-1' }), deps);
    fireEvent.click(button('Confirm')!);
    await screen.findByRole('button', { name: 'Confirm' });
    expect(button('Confirm')!.disabled).toBe(false);
    expect(screen.getByText(REPORT_TEXT)).toBeTruthy();
    expect(deps.updateFile).not.toHaveBeenCalled();
  });

  it('Confirm does nothing for a file without a document', () => {
    const deps: ReportDeps = { reportDocument: vi.fn(), updateFile: vi.fn(), now: () => new Date() };
    show(sessionFile(), deps);
    fireEvent.click(button('Confirm')!);
    expect(deps.reportDocument).not.toHaveBeenCalled();
    expect(button('Confirm')!.disabled).toBe(false);
  });
});
