// Writes four A0 drawing sheets for the preview's figures into a folder (default
// ../build-test/a0-sheets): a vector sheet (30,000 strokes, 3,000 text runs), a 200 DPI grey
// scan, a 400 DPI 1-bit scan and a JPEG 2000 scan. The JPEG 2000 one needs ImageMagick's
// `convert` and is left out without it. Deterministic: the same bytes on every run.
// Run: node ui/bench/a0Sheets.mjs [folder]
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.argv[2] ?? join(here, '../../build-test/a0-sheets'));
mkdirSync(out, { recursive: true });

// A0 landscape in PDF units (1/72 inch).
const W = 3370;
const H = 2384;

/** A small linear congruential generator, so every run writes the same sheets. */
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

/** A one-page PDF from its content stream and optional image XObject and font. */
function writePdf(path, content, { image, font } = {}) {
  const objects = [];
  const add = (body) => objects.push(body) && objects.length;
  const catalog = add(null);
  const pages = add(null);
  const resources = [];
  if (font) resources.push(`/Font << /F1 ${add(Buffer.from('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>'))} 0 R >>`);
  if (image) {
    const dict = `<< /Type /XObject /Subtype /Image /Width ${image.width} /Height ${image.height} ${image.colour ?? ''} ${image.bits ? `/BitsPerComponent ${image.bits}` : ''} /Filter /${image.filter} /Length ${image.data.length} >>`;
    const id = add(Buffer.concat([Buffer.from(`${dict}\nstream\n`), image.data, Buffer.from('\nendstream')]));
    resources.push(`/XObject << /Im1 ${id} 0 R >>`);
  }
  const packed = deflateSync(Buffer.from(content, 'latin1'));
  const contents = add(Buffer.concat([Buffer.from(`<< /Filter /FlateDecode /Length ${packed.length} >>\nstream\n`), packed, Buffer.from('\nendstream')]));
  const page = add(Buffer.from(`<< /Type /Page /Parent ${pages} 0 R /MediaBox [0 0 ${W} ${H}] /Resources << ${resources.join(' ')} >> /Contents ${contents} 0 R >>`));
  objects[catalog - 1] = Buffer.from(`<< /Type /Catalog /Pages ${pages} 0 R >>`);
  objects[pages - 1] = Buffer.from(`<< /Type /Pages /Kids [${page} 0 R] /Count 1 >>`);

  const parts = [Buffer.from('%PDF-1.7\n%\xe2\xe3\xcf\xd3\n', 'latin1')];
  let offset = parts[0].length;
  const offsets = [];
  objects.forEach((body, i) => {
    const chunk = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`), body, Buffer.from('\nendobj\n')]);
    offsets.push(offset);
    offset += chunk.length;
    parts.push(chunk);
  });
  const xref = [`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`, ...offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`)].join('');
  parts.push(Buffer.from(`${xref}trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${offset}\n%%EOF\n`));
  writeFileSync(path, Buffer.concat(parts));
  console.log(`${path}: ${(offset / 1e6).toFixed(1)} MB`);
}

function vectorSheet() {
  const rnd = random(1);
  const ops = ['0.3 w 0 0 0 RG'];
  // A border and a title block, then walls, hatching and dimension lines.
  ops.push(`24 24 ${W - 48} ${H - 48} re S`, `${W - 700} 24 676 360 re S`);
  for (let i = 0; i < 30000; i++) {
    const x = 40 + rnd() * (W - 80);
    const y = 40 + rnd() * (H - 80);
    const len = 5 + rnd() * 120;
    const horizontal = rnd() < 0.5;
    ops.push(`${x.toFixed(2)} ${y.toFixed(2)} m ${(horizontal ? x + len : x).toFixed(2)} ${(horizontal ? y : y + len).toFixed(2)} l S`);
  }
  ops.push('0 0 0 rg');
  for (let i = 0; i < 3000; i++) {
    const x = 40 + rnd() * (W - 300);
    const y = 40 + rnd() * (H - 80);
    ops.push(`BT /F1 ${6 + Math.floor(rnd() * 6)} Tf ${x.toFixed(1)} ${y.toFixed(1)} Td (ROOM ${100 + i} - VERIFY IN FIELD) Tj ET`);
  }
  ops.push(`BT /F1 48 Tf ${W - 400} 60 Td (A-901) Tj ET`);
  writePdf(join(out, 'a0-vector.pdf'), ops.join('\n'), { font: true });
}

/** Scan pixels: paper with noise, the sheet's lines and blocks of "text" in ink. */
function scanPixels(width, height, ink, paper, noise, seed) {
  const rnd = random(seed);
  const px = new Uint8Array(width * height);
  for (let i = 0; i < px.length; i++) px[i] = rnd() < noise ? ink : paper;
  const rect = (x, y, w, h) => {
    for (let r = Math.max(0, y); r < Math.min(height, y + h); r++) px.fill(ink, r * width + Math.max(0, x), r * width + Math.min(width, x + w));
  };
  const t = Math.max(2, Math.round(width / 3000));
  rect(Math.round(width * 0.01), Math.round(height * 0.01), Math.round(width * 0.98), t);
  rect(Math.round(width * 0.01), Math.round(height * 0.99), Math.round(width * 0.98), t);
  for (let i = 0; i < 4000; i++) {
    const x = Math.floor(rnd() * width);
    const y = Math.floor(rnd() * height);
    if (rnd() < 0.5) rect(x, y, Math.floor(rnd() * width * 0.05), t);
    else rect(x, y, t, Math.floor(rnd() * height * 0.05));
  }
  for (let i = 0; i < 3000; i++) {
    const x = Math.floor(rnd() * width);
    const y = Math.floor(rnd() * height);
    for (let c = 0; c < 12; c++) if (rnd() < 0.7) rect(x + c * 5 * t, y, 3 * t, 4 * t);
  }
  return px;
}

const drawImage = `q ${W} 0 0 ${H} 0 0 cm /Im1 Do Q`;
const atDpi = (dpi) => [Math.round((W / 72) * dpi), Math.round((H / 72) * dpi)];

function greyScan() {
  const [width, height] = atDpi(200);
  const px = scanPixels(width, height, 40, 238, 0.02, 2);
  writePdf(join(out, 'a0-scan-200dpi-grey.pdf'), drawImage, {
    image: { width, height, colour: '/ColorSpace /DeviceGray', bits: 8, filter: 'FlateDecode', data: deflateSync(px, { level: 6 }) },
  });
  return { width, height, px };
}

function bilevelScan() {
  const [width, height] = atDpi(400);
  const px = scanPixels(width, height, 0, 1, 0.003, 3);
  // One bit a pixel, rows padded to whole bytes; 0 is black in DeviceGray.
  const rowBytes = Math.ceil(width / 8);
  const packed = new Uint8Array(rowBytes * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) if (px[y * width + x]) packed[y * rowBytes + (x >> 3)] |= 0x80 >> (x & 7);
  }
  writePdf(join(out, 'a0-scan-400dpi-1bit.pdf'), drawImage, {
    image: { width, height, colour: '/ColorSpace /DeviceGray', bits: 1, filter: 'FlateDecode', data: deflateSync(packed, { level: 6 }) },
  });
}

function jpeg2000Scan({ width, height, px }) {
  const pgm = join(out, 'scan.pgm');
  const jp2 = join(out, 'scan.jp2');
  writeFileSync(pgm, Buffer.concat([Buffer.from(`P5\n${width} ${height}\n255\n`), px]));
  try {
    execFileSync('convert', [pgm, '-quality', '30', jp2], { stdio: 'inherit' });
  } catch {
    console.log('no ImageMagick convert: the JPEG 2000 sheet is left out');
    return;
  } finally {
    rmSync(pgm, { force: true });
  }
  const data = readFileSync(jp2);
  rmSync(jp2, { force: true });
  writePdf(join(out, 'a0-scan-jpeg2000.pdf'), drawImage, { image: { width, height, filter: 'JPXDecode', data } });
}

vectorSheet();
const grey = greyScan();
bilevelScan();
jpeg2000Scan(grey);
