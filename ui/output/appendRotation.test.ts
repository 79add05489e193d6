import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PDFDocument, PDFName, PDFNumber, StandardFonts, degrees } from 'pdf-lib';
import { afterAll, describe, expect, it } from 'vitest';
import { appendRotation } from './appendRotation';
import { readPageRotations } from './readPageRotations';
import { rotatePdf } from './rotatePdf';

const dir = mkdtempSync(join(tmpdir(), 'turn-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));
let serial = 0;

const latin1 = (bytes: Uint8Array) => Buffer.from(bytes).toString('latin1');
const startsWith = (bytes: Uint8Array, prefix: Uint8Array) => Buffer.from(bytes.subarray(0, prefix.length)).equals(Buffer.from(prefix));

function saved(bytes: Uint8Array): string {
  const path = join(dir, `${serial++}.pdf`);
  writeFileSync(path, bytes);
  return path;
}

/** The file written by qpdf with the given options. */
function qpdf(source: Uint8Array, ...options: string[]): Uint8Array {
  const out = join(dir, `${serial++}.pdf`);
  const run = spawnSync('qpdf', [...options, saved(source), out]);
  // 3: written, with warnings.
  if (run.status !== 0 && run.status !== 3) throw new Error(`qpdf ${options.join(' ')}: ${run.stderr}`);
  return new Uint8Array(readFileSync(out));
}

/** Three pages shown at 90 (inherited from the page tree), 0 and 180, with some text on each. */
async function smallFile(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (const [i, r] of [undefined, 0, 180].entries()) {
    const page = doc.addPage([300, 200]);
    page.drawText(`page ${i + 1}`, { x: 20, y: 100, size: 24, font });
    if (r === undefined) page.node.delete(PDFName.of('Rotate'));
    else page.setRotation(degrees(r));
  }
  doc.catalog.Pages().set(PDFName.of('Rotate'), PDFNumber.of(90));
  return doc.save();
}

/** The table file with a hybrid update on top: a table section that also names a cross-reference stream. */
function hybrid(table: Uint8Array): Uint8Array {
  const text = latin1(table);
  const prev = Number(/startxref\s+(\d+)\s+%%EOF\s*$/.exec(text)![1]);
  const size = Number(/\/Size (\d+)/.exec(text.slice(text.lastIndexOf('trailer')))![1]);
  const root = /\/Root (\d+ \d+ R)/.exec(text.slice(text.lastIndexOf('trailer')))![1];
  const infoAt = table.length;
  let tail = `${size} 0 obj\n<< /Note (hybrid) >>\nendobj\n`;
  const streamAt = infoAt + tail.length;
  const row = [1, (infoAt >> 24) & 255, (infoAt >> 16) & 255, (infoAt >> 8) & 255, infoAt & 255, 0, 0];
  tail += `${size + 1} 0 obj\n<< /Type /XRef /Size ${size + 2} /Index [${size} 1] /W [1 4 2] /Length 7 >>\nstream\n`;
  tail += String.fromCharCode(...row) + '\nendstream\nendobj\n';
  const tableAt = infoAt + tail.length;
  tail += `xref\n${size + 1} 1\n${String(streamAt).padStart(10, '0')} 00000 n\r\n`;
  tail += `trailer\n<< /Size ${size + 2} /Root ${root} /Prev ${prev} /XRefStm ${streamAt} >>\nstartxref\n${tableAt}\n%%EOF\n`;
  return new Uint8Array(Buffer.concat([Buffer.from(table), Buffer.from(tail, 'latin1')]));
}

/** Every offset shifted by a line after the header: readers rebuild the table by scanning. */
function shifted(table: Uint8Array): Uint8Array {
  const text = latin1(table);
  const at = text.indexOf('\n') + 1;
  return new Uint8Array(Buffer.from(text.slice(0, at) + '%shifted\n' + text.slice(at), 'latin1'));
}

/** Page rotations as poppler reports them. */
function popplerRotations(path: string, pages: number): number[] {
  const out = execFileSync('pdfinfo', ['-f', '1', '-l', String(pages), path]).toString();
  return [...out.matchAll(/^Page\s+\d+\s+rot:\s+(\d+)/gm)].map((m) => Number(m[1]));
}

function qpdfCheck(path: string): { status: number | null; output: string } {
  const run = spawnSync('qpdf', ['--check', path]);
  return { status: run.status, output: `${run.stdout}${run.stderr}` };
}

const base = await smallFile();
const table = qpdf(base, '--object-streams=disable');

describe('turning by appending an update', () => {
  // appended: which form the update's section takes, or null where the file is rewritten.
  it.each([
    ['a table', () => table, 'table'],
    ['a stream with object streams (the editor’s own)', () => base, 'stream'],
    ['a stream with object streams (qpdf)', () => qpdf(base, '--object-streams=generate'), 'stream'],
    ['a linearized table', () => qpdf(base, '--linearize', '--object-streams=disable'), 'table'],
    ['a linearized stream', () => qpdf(base, '--linearize', '--object-streams=generate'), 'stream'],
    ['pages already at their own rotation', () => qpdf(base, '--object-streams=disable', '--rotate=+0'), 'table'],
    ['a hybrid file', () => hybrid(table), null],
    ['a table whose offsets are off', () => shifted(table), null],
  ])('%s', async (_, make, appended) => {
    const source = make();
    expect(await readPageRotations(source)).toEqual([90, 0, 180]);
    const copy = await rotatePdf(source, 90);
    const want = [180, 90, 270];

    expect(startsWith(copy, source)).toBe(appended !== null);
    if (appended) {
      const update = latin1(copy.subarray(source.length));
      expect(update.includes('trailer')).toBe(appended === 'table');
      expect(update.includes('/Type /XRef')).toBe(appended === 'stream');
    }
    const path = saved(copy);
    expect(await readPageRotations(copy)).toEqual(want);
    expect(popplerRotations(path, 3)).toEqual(want);
    const check = qpdfCheck(path);
    expect(check.output).toContain('No syntax or stream encoding errors');
    expect(check.status).toBe(0);
  });

  it('stacks an update on one made before, in either form', async () => {
    for (const source of [table, base]) {
      const once = await rotatePdf(source, 90);
      const twice = await rotatePdf(once, 180);
      expect(startsWith(twice, once)).toBe(true);
      const path = saved(twice);
      expect(await readPageRotations(twice)).toEqual([0, 270, 90]);
      expect(popplerRotations(path, 3)).toEqual([0, 270, 90]);
      expect(qpdfCheck(path).status).toBe(0);
    }
  });

  it('writes a page with its own rotation over the one it inherited, and leaves the source alone', () => {
    const before = Buffer.from(table);
    const copy = appendRotation(table, 270)!;
    expect(copy.rotations).toEqual([0, 270, 90]);
    expect(Buffer.from(table).equals(before)).toBe(true);
    const update = latin1(copy.bytes.subarray(table.length));
    expect([...update.matchAll(/\/Rotate (\d+)/g)].map((m) => Number(m[1]))).toEqual([0, 270, 90]);
  });

  it.each([
    ['an encrypted file', () => qpdf(table, '--encrypt', 'u', 'o', '256', '--'), /encrypted/],
    // No reader finds its pages either: refused, as a damaged file always was.
    ['a file cut short before its table', () => table.subarray(0, latin1(table).lastIndexOf('\nxref') + 1), /cannot be read/],
  ])('leaves %s to the editor', async (_, make, refusal) => {
    const source = make();
    expect(appendRotation(source, 90)).toBeNull();
    if (refusal) await expect(rotatePdf(source, 90)).rejects.toThrow(refusal);
    else expect(await readPageRotations(await rotatePdf(source, 90))).toEqual([180, 90, 270]);
  });
});
