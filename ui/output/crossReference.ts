// Reads a PDF's objects through its own cross-reference, the way a reader that trusts it does:
// only the sections the file points at, and only the objects asked for. Whatever does not look
// exactly as written (an offset that is not its object, a table entry off the format, a hybrid
// file, a chain that loops) makes the reading give up instead of guessing, so that an update
// appended on top of it is built on what every reader sees.
import {
  PDFArray,
  PDFContext,
  PDFDict,
  PDFName,
  PDFNumber,
  PDFObjectParser,
  PDFRawStream,
  PDFRef,
  decodePDFRawStream,
  type PDFObject,
} from 'pdf-lib';

/** The cross-reference cannot be trusted as it stands; the caller rewrites the whole file instead. */
export class UnsoundCrossReference extends Error {}

type Entry =
  | { kind: 'free' }
  | { kind: 'offset'; offset: number; gen: number }
  | { kind: 'compressed'; stream: number; index: number };

export interface CrossReference {
  /** How the newest section is written: a table with a trailer, or a cross-reference stream. */
  form: 'table' | 'stream';
  /** Offset of the newest section, which a section appended after it names as /Prev. */
  newest: number;
  /** The newest trailer (or cross-reference stream's dictionary). */
  trailer: PDFDict;
  /** One past the highest object number in use, from the newest trailer. */
  size: number;
  /** The object behind a reference; undefined for a free or unknown one. */
  lookup(ref: PDFRef): PDFObject | undefined;
  /** The object itself, or the one a reference points at. */
  resolve(obj: PDFObject | undefined): PDFObject | undefined;
}

const name = (text: string) => PDFName.of(text);
const MAX_SECTIONS = 4096;

function unsound(why: string): never {
  throw new UnsoundCrossReference(why);
}

function latin1(bytes: Uint8Array, from: number, to: number): string {
  let text = '';
  for (let i = from; i < Math.min(to, bytes.length); i++) text += String.fromCharCode(bytes[i]);
  return text;
}

function lastIndexOf(bytes: Uint8Array, word: string, from: number): number {
  outer: for (let i = Math.min(from, bytes.length - word.length); i >= 0; i--) {
    for (let j = 0; j < word.length; j++) if (bytes[i + j] !== word.charCodeAt(j)) continue outer;
    return i;
  }
  return -1;
}

const isSpace = (b: number) => b === 0x20 || b === 0x0a || b === 0x0d || b === 0x09 || b === 0x0c || b === 0x00;

function skipSpace(bytes: Uint8Array, at: number): number {
  while (at < bytes.length && isSpace(bytes[at])) at++;
  return at;
}

function integer(obj: PDFObject | undefined): number | undefined {
  return obj instanceof PDFNumber && Number.isInteger(obj.asNumber()) ? obj.asNumber() : undefined;
}

export function readCrossReference(bytes: Uint8Array): CrossReference {
  if (lastIndexOf(bytes, '%PDF-', 1024) < 0) unsound('no PDF header');
  const context = PDFContext.create();
  const parseAt = (at: number): PDFObject => PDFObjectParser.forBytes(bytes.subarray(at), context).parseObject();

  const mark = lastIndexOf(bytes, 'startxref', bytes.length);
  if (mark < 0 || mark < bytes.length - 1024) unsound('no startxref at the end');
  const pointer = /^startxref\s+(\d+)/.exec(latin1(bytes, mark, mark + 40));
  if (!pointer) unsound('startxref names no offset');
  const newest = Number(pointer[1]);

  const entries = new Map<number, Entry>();
  const note = (num: number, entry: Entry) => {
    if (!entries.has(num)) entries.set(num, entry);
  };
  const seen = new Set<number>();
  let form: 'table' | 'stream' | undefined;
  let trailer: PDFDict | undefined;

  for (let at: number | undefined = newest; at !== undefined; ) {
    if (seen.has(at) || seen.size >= MAX_SECTIONS || at >= bytes.length) unsound('the chain of sections loops or leaves the file');
    seen.add(at);
    const start = skipSpace(bytes, at);
    let dict: PDFDict;
    if (latin1(bytes, start, start + 4) === 'xref') {
      dict = readTable(bytes, start + 4, note, parseAt);
      form ??= 'table';
    } else {
      const header = /^(\d+)\s+(\d+)\s+obj\b/.exec(latin1(bytes, start, start + 40));
      if (!header) unsound('a section is neither a table nor an object');
      const stream = parseAt(start + header[0].length);
      if (!(stream instanceof PDFRawStream) || stream.dict.get(name('Type')) !== name('XRef')) unsound('a section is not a cross-reference stream');
      dict = stream.dict;
      readStream(stream, note);
      form ??= 'stream';
    }
    if (dict.has(name('XRefStm'))) unsound('a hybrid file');
    if (dict.has(name('Encrypt'))) unsound('an encrypted file');
    trailer ??= dict;
    const prev = dict.get(name('Prev'));
    at = prev === undefined ? undefined : (integer(prev) ?? unsound('a /Prev that is no offset'));
  }

  const size = integer(trailer!.get(name('Size')));
  if (size === undefined || size < 1) unsound('no /Size');

  const cache = new Map<number, PDFObject | undefined>();
  const objectStreams = new Map<number, { data: Uint8Array; first: number; pairs: number[] }>();

  function objectStream(num: number) {
    let held = objectStreams.get(num);
    if (held) return held;
    const entry = entries.get(num);
    if (entry?.kind !== 'offset') unsound('an object stream that is not a plain object');
    const stream = objectAt(num, entry.gen, entry.offset);
    if (!(stream instanceof PDFRawStream)) unsound('an object stream that is no stream');
    const n = integer(stream.dict.get(name('N')));
    const first = integer(stream.dict.get(name('First')));
    if (n === undefined || first === undefined) unsound('an object stream without /N or /First');
    const data = decoded(stream);
    const pairs = latin1(data, 0, first).trim().split(/\s+/).map(Number);
    if (pairs.length < 2 * n || pairs.some((v) => !Number.isInteger(v))) unsound('an object stream with a broken header');
    held = { data, first, pairs };
    objectStreams.set(num, held);
    return held;
  }

  function objectAt(num: number, gen: number, offset: number): PDFObject {
    const header = /^(\d+)\s+(\d+)\s+obj\b/.exec(latin1(bytes, offset, offset + 40));
    if (!header || Number(header[1]) !== num || Number(header[2]) !== gen) unsound(`object ${num} is not where the table says`);
    return parseAt(offset + header[0].length);
  }

  function lookup(ref: PDFRef): PDFObject | undefined {
    if (cache.has(ref.objectNumber)) return cache.get(ref.objectNumber);
    const entry = entries.get(ref.objectNumber);
    let found: PDFObject | undefined;
    if (entry?.kind === 'offset') {
      if (entry.gen !== ref.generationNumber) unsound(`object ${ref.objectNumber} has another generation`);
      found = objectAt(ref.objectNumber, entry.gen, entry.offset);
    } else if (entry?.kind === 'compressed') {
      if (ref.generationNumber !== 0) unsound(`object ${ref.objectNumber} has another generation`);
      const { data, first, pairs } = objectStream(entry.stream);
      if (pairs[2 * entry.index] !== ref.objectNumber) unsound(`object ${ref.objectNumber} is not where the stream says`);
      found = PDFObjectParser.forBytes(data.subarray(first + pairs[2 * entry.index + 1]), context).parseObject();
    }
    cache.set(ref.objectNumber, found);
    return found;
  }

  return {
    form: form!,
    newest,
    trailer: trailer!,
    size,
    lookup,
    resolve: (obj) => (obj instanceof PDFRef ? lookup(obj) : obj),
  };
}

function readTable(
  bytes: Uint8Array,
  at: number,
  note: (num: number, entry: Entry) => void,
  parseAt: (at: number) => PDFObject,
): PDFDict {
  for (;;) {
    at = skipSpace(bytes, at);
    if (latin1(bytes, at, at + 7) === 'trailer') {
      const dict = parseAt(at + 7);
      if (!(dict instanceof PDFDict)) unsound('a trailer that is no dictionary');
      return dict;
    }
    const line = /^(\d+) +(\d+)[ \t]*(\r\n|\r|\n)/.exec(latin1(bytes, at, at + 40));
    if (!line) unsound('a table subsection without its heading');
    const first = Number(line[1]);
    const count = Number(line[2]);
    at += line[0].length;
    if (at + 20 * count > bytes.length) unsound('a table that runs past the end');
    for (let i = 0; i < count; i++, at += 20) {
      // Exactly twenty bytes each: ten digits, five digits, n or f, and a two-byte line end.
      const entry = /^(\d{10}) (\d{5}) ([nf])( \r| \n|\r\n)$/.exec(latin1(bytes, at, at + 20));
      if (!entry) unsound('a table entry off the format');
      note(first + i, entry[3] === 'n' ? { kind: 'offset', offset: Number(entry[1]), gen: Number(entry[2]) } : { kind: 'free' });
    }
  }
}

function readStream(stream: PDFRawStream, note: (num: number, entry: Entry) => void): void {
  const dict = stream.dict;
  const widths = dict.get(name('W'));
  const size = integer(dict.get(name('Size')));
  if (!(widths instanceof PDFArray) || widths.size() !== 3 || size === undefined) unsound('a cross-reference stream without /W or /Size');
  const w = widths.asArray().map((v) => integer(v) ?? -1);
  if (w.some((v) => v < 0 || v > 8)) unsound('a cross-reference stream with odd widths');
  const index = dict.get(name('Index'));
  const ranges = index instanceof PDFArray ? index.asArray().map((v) => integer(v) ?? -1) : [0, size];
  if (ranges.length % 2 || ranges.some((v) => v < 0)) unsound('a cross-reference stream with a broken /Index');

  const data = decoded(stream);
  const row = w[0] + w[1] + w[2];
  let at = 0;
  const field = (width: number, fallback: number) => {
    if (width === 0) return fallback;
    let value = 0;
    for (let i = 0; i < width; i++) value = value * 256 + data[at++];
    return value;
  };
  for (let r = 0; r < ranges.length; r += 2) {
    if (at + row * ranges[r + 1] > data.length) unsound('a cross-reference stream shorter than its /Index');
    for (let i = 0; i < ranges[r + 1]; i++) {
      const type = field(w[0], 1);
      const second = field(w[1], 0);
      const third = field(w[2], 0);
      const num = ranges[r] + i;
      if (type === 0) note(num, { kind: 'free' });
      else if (type === 1) note(num, { kind: 'offset', offset: second, gen: third });
      else if (type === 2) note(num, { kind: 'compressed', stream: second, index: third });
      // Other types are for readers to ignore.
    }
  }
}

/** A stream's data with its filters and any PNG predictor undone. */
function decoded(stream: PDFRawStream): Uint8Array {
  let data: Uint8Array;
  try {
    data = decodePDFRawStream(stream).decode();
  } catch (err) {
    unsound(`a stream that cannot be decoded: ${err instanceof Error ? err.message : String(err)}`);
  }
  const parms = stream.dict.get(name('DecodeParms'));
  if (!(parms instanceof PDFDict)) return data;
  const predictor = integer(parms.get(name('Predictor'))) ?? 1;
  if (predictor === 1) return data;
  if (predictor < 10) unsound('a stream with a TIFF predictor');
  const columns = integer(parms.get(name('Columns'))) ?? 1;
  const colors = integer(parms.get(name('Colors'))) ?? 1;
  const bits = integer(parms.get(name('BitsPerComponent'))) ?? 8;
  return unpredictPng(data, Math.ceil((columns * colors * bits) / 8), Math.max(1, Math.ceil((colors * bits) / 8)));
}

function unpredictPng(data: Uint8Array, width: number, bpp: number): Uint8Array {
  const rows = Math.floor(data.length / (width + 1));
  const out = new Uint8Array(rows * width);
  for (let r = 0; r < rows; r++) {
    const filter = data[r * (width + 1)];
    const src = r * (width + 1) + 1;
    const dst = r * width;
    for (let i = 0; i < width; i++) {
      const left = i >= bpp ? out[dst + i - bpp] : 0;
      const up = r > 0 ? out[dst - width + i] : 0;
      const upLeft = r > 0 && i >= bpp ? out[dst - width + i - bpp] : 0;
      let add: number;
      if (filter === 0) add = 0;
      else if (filter === 1) add = left;
      else if (filter === 2) add = up;
      else if (filter === 3) add = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        add = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      } else unsound('a stream with an unknown PNG filter');
      out[dst + i] = (data[src + i] + add) & 0xff;
    }
  }
  return out;
}
