import { PDFDict, PDFDocument, PDFName, PDFNumber, degrees } from 'pdf-lib';
import { describe, expect, it } from 'vitest';
import { readPageRotations } from './readPageRotations';
import { checkedCopy, rewriteRotation } from './rotateDocument';
import { rotatePdf } from './rotatePdf';
import { highestObjectNumber, untypedPages } from './testPdfs';

/** A document with one page per given /Rotate; `inherited` puts the rotation on the page tree instead. */
async function makePdf(rotations: number[], inherited?: number): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  for (const r of rotations) doc.addPage([200, 100]).setRotation(degrees(r));
  if (inherited !== undefined) {
    for (const page of doc.getPages()) page.node.delete(PDFName.of('Rotate'));
    doc.catalog.Pages().set(PDFName.of('Rotate'), PDFNumber.of(inherited));
  }
  return doc.save();
}

async function rotationsOf(bytes: Uint8Array): Promise<number[]> {
  const doc = await PDFDocument.load(bytes);
  return doc.getPages().map((p) => p.getRotation().angle);
}

describe('rotatePdf', () => {
  it.each([0, 360, null])('hands back the very same bytes for a turn of %s', async (turn) => {
    const garbage = new Uint8Array([1, 2, 3]);
    expect(await rotatePdf(garbage, turn)).toBe(garbage);
  });

  it('adds the turn to every page’s own rotation', async () => {
    const source = await makePdf([0, 90, 270]);
    expect(await rotationsOf(await rotatePdf(source, 90))).toEqual([90, 180, 0]);
    expect(await rotationsOf(await rotatePdf(source, 270))).toEqual([270, 0, 180]);
    expect(await rotationsOf(await rotatePdf(source, -90))).toEqual([270, 0, 180]);
  });

  it('starts from a rotation inherited from the page tree', async () => {
    const source = await makePdf([0, 0], 90);
    const rotated = await PDFDocument.load(await rotatePdf(source, 180));
    expect(rotated.getPages().map((p) => p.node.get(PDFName.of('Rotate'))?.toString())).toEqual(['270', '270']);
  });

  it('leaves the page content and size alone', async () => {
    const doc = await PDFDocument.load(await rotatePdf(await makePdf([0]), 90));
    expect(doc.getPage(0).getSize()).toEqual({ width: 200, height: 100 });
  });

  it('rejects damaged and encrypted documents with the editor’s message', async () => {
    await expect(rotatePdf(new TextEncoder().encode('not a pdf at all'), 90)).rejects.toThrow(/PDF/);

    const doc = await PDFDocument.create();
    doc.addPage();
    doc.context.trailerInfo.Encrypt = doc.context.register(
      doc.context.obj({ Filter: 'Standard', V: 1, R: 2, O: 'x', U: 'y', P: -4 }) as PDFDict,
    );
    const encrypted = await doc.save({ useObjectStreams: false });
    await expect(rotatePdf(encrypted, 90)).rejects.toThrow(/encrypted/);
  });

  describe('a copy that would be wrong is refused', () => {
    const turned = (source: Uint8Array) => rotatePdf(source, 90);
    // An update appended to this source is sound; the editor's rewrite of it is not.
    const rewritten = async (source: Uint8Array) => checkedCopy(await rewriteRotation(source, 90));
    it.each([
      ['the editor sees no page where the renderer shows one', () => untypedPages(0, 1), turned, /finds no pages/, [0]],
      ['the editor sees fewer pages than the renderer', () => untypedPages(1, 2), turned, /finds 1 pages in this document, which has 3/, [0, 0, 0]],
      ['the saved copy numbers its objects past the last number', highestObjectNumber, rewritten, /turned copy cannot be read back/, [0]],
    ])('when %s', async (_, make, turn, message, shown) => {
      const source = await make();
      expect(await readPageRotations(source)).toEqual(shown);
      await expect(turn(source)).rejects.toThrow(message);
    });
  });

  it('turns a page stored off the right angles from the upright view the renderer gives it', async () => {
    const doc = await PDFDocument.create();
    doc.addPage([200, 100]).node.set(PDFName.of('Rotate'), PDFNumber.of(45));
    doc.addPage([200, 100]).node.set(PDFName.of('Rotate'), PDFNumber.of(-90));
    const source = await doc.save();
    expect(await readPageRotations(source)).toEqual([0, 270]);
    expect(await readPageRotations(await rotatePdf(source, 90))).toEqual([90, 0]);
  });
});
