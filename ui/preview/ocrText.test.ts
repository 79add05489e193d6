import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OcrResult } from '../service/wireRecords';
import { act, renderHook, waitFor } from '@testing-library/react';
import { loadOcrText, useOcrText, type OcrSources } from './ocrText';

const text: OcrResult = { pages: [{ pageNumber: 1, width: 10, height: 10, angle: 0, lines: [] }] };

function sources(over: Partial<OcrSources> = {}) {
  const cache = new Map<string, OcrResult>();
  const s = {
    cache,
    readCache: vi.fn(async (id: string) => cache.get(id) ?? null),
    writeCache: vi.fn(async (id: string, r: OcrResult) => void cache.set(id, r)),
    getDocument: vi.fn(async (_id: string): Promise<{ ocrData?: OcrResult }> => ({ ocrData: text })),
    ...over,
  };
  return s;
}

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const fresh = () => false;

describe('loadOcrText', () => {
  it('asks the service once, then reads the cache', async () => {
    const s = sources();
    expect(await loadOcrText('d1', s, fresh)).toEqual({ result: text, failed: false });
    expect(await loadOcrText('d1', s, fresh)).toEqual({ result: text, failed: false });
    expect(s.getDocument).toHaveBeenCalledTimes(1);
    expect(s.writeCache).toHaveBeenCalledWith('d1', text);
  });

  it.each([
    ['the cache read', { readCache: async () => Promise.reject(new Error('locked')) }],
    ['the service', { getDocument: async () => Promise.reject(new Error('offline')) }],
  ])('a failure of %s sets the failure flag', async (_, over) => {
    expect(await loadOcrText('d1', sources(over), fresh)).toEqual({ result: null, failed: true });
    expect(warn).toHaveBeenCalledWith('OCR load failed:', expect.any(Error));
  });

  it('an answer without text is no text and no failure, and is asked for again next time', async () => {
    const s = sources({ getDocument: vi.fn(async () => ({})) });
    expect(await loadOcrText('d1', s, fresh)).toEqual({ result: null, failed: false });
    await loadOcrText('d1', s, fresh);
    expect(s.getDocument).toHaveBeenCalledTimes(2);
    expect(s.writeCache).not.toHaveBeenCalled();
  });

  it('a failed cache write keeps the text in use, without the flag', async () => {
    const s = sources({ writeCache: async () => Promise.reject(new Error('disk full')) });
    expect(await loadOcrText('d1', s, fresh)).toEqual({ result: text, failed: false });
    expect(warn).toHaveBeenCalledWith('OCR load failed:', expect.any(Error));
  });

  it('a load made stale while the service answers sets nothing and writes nothing', async () => {
    let stale = false;
    const s = sources({
      getDocument: vi.fn(async () => {
        stale = true;
        return { ocrData: text };
      }),
    });
    expect(await loadOcrText('d1', s, () => stale)).toBeNull();
    expect(s.writeCache).not.toHaveBeenCalled();
  });

  it('a stale load that fails says nothing', async () => {
    const s = sources({ getDocument: async () => Promise.reject(new Error('offline')) });
    expect(await loadOcrText('d1', s, () => true)).toBeNull();
    expect(warn).not.toHaveBeenCalled();
  });
});

describe('useOcrText', () => {
  it('loads once the shown document becomes completed, and again for another document', async () => {
    const s = sources();
    const { result, rerender } = renderHook(({ id, status }) => useOcrText(id, status, s), {
      initialProps: { id: 'd1' as string | undefined, status: 'processing' },
    });
    await act(async () => {});
    expect(s.readCache).not.toHaveBeenCalled();
    rerender({ id: 'd1', status: 'completed' });
    await waitFor(() => expect(result.current.result).toEqual(text));
    rerender({ id: undefined, status: 'completed' });
    expect(result.current.result).toBeNull();
    rerender({ id: 'd1', status: 'completed' });
    await waitFor(() => expect(result.current.result).toEqual(text));
    expect(s.getDocument).toHaveBeenCalledTimes(1);
  });
});
