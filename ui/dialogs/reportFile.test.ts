import { beforeEach, describe, expect, it, vi } from 'vitest';
import { forgetTakenReports, sendReport, takenReport, type ReportDeps } from './reportFile';

const NOW = new Date('2026-03-02T10:00:00.000Z');

function deps(answer: () => Promise<{ refunded: boolean }>, update: () => Promise<unknown> = async () => {}) {
  return {
    reportDocument: vi.fn(answer),
    updateFile: vi.fn(update),
    now: () => NOW,
  } satisfies ReportDeps;
}

beforeEach(forgetTakenReports);

describe('sendReport', () => {
  it.each([
    [true, NOW.toISOString()],
    [false, null],
  ])('refunded %s records refunded_at %j', async (refunded, refundedAt) => {
    const d = deps(async () => ({ refunded }));
    await sendReport({ id: 'f1', document_id: 'doc-1' }, d);
    expect(d.reportDocument).toHaveBeenCalledWith('doc-1');
    expect(d.updateFile).toHaveBeenCalledWith('f1', { reported_at: NOW.toISOString(), refunded_at: refundedAt });
  });

  it('sends nothing for a file without a document', async () => {
    const d = deps(async () => ({ refunded: true }));
    await sendReport({ id: 'f1', document_id: null }, d);
    expect(d.reportDocument).not.toHaveBeenCalled();
  });

  it('a refused report records nothing and may be tried again', async () => {
    const d = deps(() => Promise.reject(new Error('Service unavailable')));
    await expect(sendReport({ id: 'f1', document_id: 'doc-1' }, d)).resolves.toBeUndefined();
    expect(d.updateFile).not.toHaveBeenCalled();
    expect(takenReport('doc-1')).toBeUndefined();
    d.reportDocument.mockResolvedValueOnce({ refunded: false });
    await sendReport({ id: 'f1', document_id: 'doc-1' }, d);
    expect(d.reportDocument).toHaveBeenCalledTimes(2);
    expect(takenReport('doc-1')).toBeDefined();
  });

  it('once the service took it, a failed record still counts and it is never sent again', async () => {
    const d = deps(
      async () => ({ refunded: true }),
      () => Promise.reject(new Error('disk full')),
    );
    await expect(sendReport({ id: 'f1', document_id: 'doc-1' }, d)).resolves.toBeUndefined();
    expect(takenReport('doc-1')).toEqual({ reported_at: NOW.toISOString(), refunded_at: NOW.toISOString() });
    await sendReport({ id: 'f1', document_id: 'doc-1' }, d);
    expect(d.reportDocument).toHaveBeenCalledTimes(1);
  });
});
