// A turned copy written as the source's own bytes with an incremental update after them: each
// page object again with its new /Rotate, and one cross-reference section in the form the
// source uses, pointing back at the source's newest one. Every reader applies the update; the
// source's bytes stay as they were, and the cost is a copy of the file and a few small objects.
import { PDFArray, PDFDict, PDFName, PDFNumber, PDFRef, type PDFObject } from 'pdf-lib';
import { readCrossReference, UnsoundCrossReference, type CrossReference } from './crossReference';
import type { Rotation } from './rotation';

export interface TurnedCopy {
  bytes: Uint8Array;
  /** Each page's rotation in the copy, in page order. */
  rotations: number[];
}

interface Page {
  ref: PDFRef;
  dict: PDFDict;
  shown: number;
}

const name = (text: string) => PDFName.of(text);
const MAX_DEPTH = 64;
const HIGHEST_OBJECT = 2147483646;

/** The rotation the renderer shows for a stored /Rotate: off the right angles it shows the page upright. */
export function shownRotation(value: PDFObject | undefined): number {
  const r = value instanceof PDFNumber ? value.asNumber() : 0;
  if (!Number.isInteger(r) || r % 90 !== 0) return 0;
  return ((r % 360) + 360) % 360;
}

const sameRef = (a: PDFObject | undefined, b: PDFRef) =>
  a instanceof PDFRef && a.objectNumber === b.objectNumber && a.generationNumber === b.generationNumber;

/** The leaves of the page tree in order, each with the rotation it is shown at (its own or inherited). */
function pagesOf(xref: CrossReference): Page[] {
  const catalog = xref.resolve(xref.trailer.get(name('Root')));
  if (!(catalog instanceof PDFDict)) throw new UnsoundCrossReference('no catalog');
  const rootRef = catalog.get(name('Pages'));
  if (!(rootRef instanceof PDFRef)) throw new UnsoundCrossReference('no page tree');
  const pages: Page[] = [];
  const visited = new Set<number>();

  const walk = (ref: PDFRef, parent: PDFRef | null, inherited: PDFObject | undefined, depth: number) => {
    if (visited.has(ref.objectNumber) || depth > MAX_DEPTH) throw new UnsoundCrossReference('the page tree loops');
    visited.add(ref.objectNumber);
    const node = xref.lookup(ref);
    if (!(node instanceof PDFDict)) throw new UnsoundCrossReference('a page tree node that is no dictionary');
    // Readers find inherited values through /Parent; the walk must agree with them.
    if (parent && !sameRef(node.get(name('Parent')), parent)) throw new UnsoundCrossReference('a node whose /Parent is not its parent');
    const rotate = node.has(name('Rotate')) ? xref.resolve(node.get(name('Rotate'))) : inherited;
    const type = node.get(name('Type'));
    if (type === name('Pages')) {
      const kids = xref.resolve(node.get(name('Kids')));
      if (!(kids instanceof PDFArray)) throw new UnsoundCrossReference('a node without /Kids');
      for (const kid of kids.asArray()) {
        if (!(kid instanceof PDFRef)) throw new UnsoundCrossReference('a kid that is not a reference');
        walk(kid, ref, rotate, depth + 1);
      }
    } else if (type === name('Page')) {
      pages.push({ ref, dict: node, shown: shownRotation(rotate) });
    } else {
      throw new UnsoundCrossReference('a page tree node of no known type');
    }
  };
  walk(rootRef, null, undefined, 0);

  const root = xref.lookup(rootRef) as PDFDict;
  const count = xref.resolve(root.get(name('Count')));
  if (pages.length === 0 || !(count instanceof PDFNumber) || count.asNumber() !== pages.length) {
    throw new UnsoundCrossReference('the page count disagrees with the pages');
  }
  return pages;
}

class Writer {
  private chunks: Uint8Array[] = [];
  length = 0;

  constructor(readonly source: Uint8Array) {
    this.length = source.length;
  }

  text(text: string): void {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    this.bytes(bytes);
  }

  bytes(bytes: Uint8Array): void {
    this.chunks.push(bytes);
    this.length += bytes.length;
  }

  object(obj: PDFObject): void {
    const bytes = new Uint8Array(obj.sizeInBytes());
    obj.copyBytesInto(bytes, 0);
    this.bytes(bytes);
  }

  done(): Uint8Array {
    const out = new Uint8Array(this.length);
    out.set(this.source, 0);
    let at = this.source.length;
    for (const chunk of this.chunks) {
      out.set(chunk, at);
      at += chunk.length;
    }
    return out;
  }
}

/** Consecutive object numbers as [first, count] pairs. */
function runs(nums: number[]): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  for (const n of nums) {
    const last = out[out.length - 1];
    if (last && last[0] + last[1] === n) last[1]++;
    else out.push([n, 1]);
  }
  return out;
}

function tableSection(out: Writer, xref: CrossReference, written: Map<number, { offset: number; gen: number }>): void {
  const at = out.length;
  out.text('xref\n');
  for (const [first, count] of runs([...written.keys()].sort((a, b) => a - b))) {
    out.text(`${first} ${count}\n`);
    for (let n = first; n < first + count; n++) {
      const { offset, gen } = written.get(n)!;
      out.text(`${String(offset).padStart(10, '0')} ${String(gen).padStart(5, '0')} n\r\n`);
    }
  }
  const trailer = xref.trailer.clone();
  trailer.set(name('Prev'), PDFNumber.of(xref.newest));
  out.text('trailer\n');
  out.object(trailer);
  out.text(`\nstartxref\n${at}\n%%EOF\n`);
}

function streamSection(out: Writer, xref: CrossReference, written: Map<number, { offset: number; gen: number }>): void {
  // The section is an object itself, under the first free number.
  const own = xref.size;
  if (own > HIGHEST_OBJECT) throw new UnsoundCrossReference('no object number left for the section');
  const at = out.length;
  const entries = new Map(written).set(own, { offset: at, gen: 0 });
  const nums = [...entries.keys()].sort((a, b) => a - b);
  let width = 1;
  while (at >= 256 ** width) width++;
  const row = 1 + width + 2;
  const data = new Uint8Array(row * nums.length);
  nums.forEach((n, i) => {
    const { offset, gen } = entries.get(n)!;
    let p = i * row;
    data[p++] = 1;
    for (let b = width - 1; b >= 0; b--) data[p++] = Math.floor(offset / 256 ** b) % 256;
    data[p++] = gen >> 8;
    data[p] = gen & 0xff;
  });
  const dict = PDFDict.withContext(xref.trailer.context);
  dict.set(name('Type'), name('XRef'));
  dict.set(name('Size'), PDFNumber.of(own + 1));
  dict.set(name('Index'), PDFArray.withContext(xref.trailer.context));
  for (const [first, count] of runs(nums)) {
    (dict.get(name('Index')) as PDFArray).push(PDFNumber.of(first));
    (dict.get(name('Index')) as PDFArray).push(PDFNumber.of(count));
  }
  const w = PDFArray.withContext(xref.trailer.context);
  for (const v of [1, width, 2]) w.push(PDFNumber.of(v));
  dict.set(name('W'), w);
  for (const key of ['Root', 'Info', 'ID']) {
    const value = xref.trailer.get(name(key));
    if (value !== undefined) dict.set(name(key), value);
  }
  dict.set(name('Prev'), PDFNumber.of(xref.newest));
  dict.set(name('Length'), PDFNumber.of(data.length));
  out.text(`${own} 0 obj\n`);
  out.object(dict);
  out.text('\nstream\n');
  out.bytes(data);
  out.text(`\nendstream\nendobj\nstartxref\n${at}\n%%EOF\n`);
}

/**
 * The source with every page turned by `turn`, as an incremental update; null where the source's
 * cross-reference is not sound enough to build on (the caller then rewrites the whole file).
 */
export function appendRotation(source: Uint8Array, turn: Rotation): TurnedCopy | null {
  let xref: CrossReference;
  let pages: Page[];
  try {
    xref = readCrossReference(source);
    pages = pagesOf(xref);
  } catch {
    // Unsound, or the object parser's own failure: either way not a file to build on.
    return null;
  }
  const out = new Writer(source);
  const last = source[source.length - 1];
  if (last !== 0x0a && last !== 0x0d) out.text('\n');

  const written = new Map<number, { offset: number; gen: number }>();
  const rotations = pages.map((page) => (page.shown + turn) % 360);
  pages.forEach((page, i) => {
    const { objectNumber: num, generationNumber: gen } = page.ref;
    const dict = page.dict.clone();
    dict.set(name('Rotate'), PDFNumber.of(rotations[i]));
    written.set(num, { offset: out.length, gen });
    out.text(`${num} ${gen} obj\n`);
    out.object(dict);
    out.text('\nendobj\n');
  });
  try {
    if (xref.form === 'table') tableSection(out, xref, written);
    else streamSection(out, xref, written);
  } catch (err) {
    if (err instanceof UnsoundCrossReference) return null;
    throw err;
  }
  return { bytes: out.done(), rotations };
}
