import { describe, expect, it } from 'vitest';
import { fillMetadataFromExtraction } from './fillMetadataFromExtraction';

describe('fillMetadataFromExtraction', () => {
  it('fills a blank number with the trimmed extraction and keeps a title that blank extraction cannot fill', () => {
    const metadata = { sheet_number: '   ', sheet_title: 'Site plan' };
    const result = fillMetadataFromExtraction(metadata, { sheetNumber: '  A-101 ', sheetTitle: '  ' });
    expect(result).toEqual({ metadata: { sheet_number: 'A-101', sheet_title: 'Site plan' }, autoFields: ['sheet_number'] });
    expect(metadata).toEqual({ sheet_number: '   ', sheet_title: 'Site plan' });
  });

  it('never overwrites a present value and lists the filled keys in field order', () => {
    expect(fillMetadataFromExtraction({ sheet_number: 'A1' }, { sheetNumber: 'B2', sheetTitle: 'Roof' })).toEqual({
      metadata: { sheet_number: 'A1', sheet_title: 'Roof' },
      autoFields: ['sheet_title'],
    });
    expect(fillMetadataFromExtraction({ other: 'x' }, { sheetNumber: 'B2', sheetTitle: 'Roof' })).toEqual({
      metadata: { other: 'x', sheet_number: 'B2', sheet_title: 'Roof' },
      autoFields: ['sheet_number', 'sheet_title'],
    });
    expect(fillMetadataFromExtraction({}, { sheetNumber: null, sheetTitle: null })).toEqual({ metadata: {}, autoFields: [] });
  });
});
