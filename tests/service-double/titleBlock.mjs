// Sheet number and title read from a page's text lines as a reader of title blocks reads
// them: in the lower-right corner of the page as drawn upright, the labels ("SHEET",
// "TITLE", "SCALE" ...) say what the text beside or below them is; where no label says, the
// number is the text that looks like one and the title the most prominent other text.

/** Sheet numbers as drawings print them: a discipline letter or two, then digits (A-101, S2.01, M301). */
export const SHEET_NUMBER = /^[A-Z]{1,3}[-. ]?\d{1,4}(\.\d{1,3})?[A-Z]?$/;
// The title block: the upright page's right part and lower part, as shares of its width and height.
const BLOCK_WIDTH = 0.35;
const BLOCK_HEIGHT = 0.4;

// A label, written with or without a trailing colon, "#" or "No.".
const NUMBER_LABEL = /^(SHEET|DRAWING|DWG)( (NO|NUMBER))?$/;
const TITLE_LABEL = /^((SHEET|DRAWING|DWG) )?TITLE$/;
const OTHER_LABEL = /^(SCALE|DATE|(DRAWN|CHECKED)( BY)?|PROJECT( (NO|NUMBER|NAME))?|REV(ISION)?( NO)?)$/;
const labelKey = (text) =>
  text
    .toUpperCase()
    .replace(/\s+/g, ' ')
    .replace(/[\s:#.]+$/, '')
    .trim();
function labelKind(text) {
  const key = labelKey(text);
  if (NUMBER_LABEL.test(key)) return 'number';
  if (TITLE_LABEL.test(key)) return 'title';
  if (OTHER_LABEL.test(key)) return 'other';
  return null;
}
/** "TITLE: FLOOR PLAN" is a label and its value in one run of text. */
function inlineLabel(text) {
  const m = /^([^:]{2,20}):\s*(\S.*)$/.exec(text);
  const kind = m && labelKind(m[1]);
  return kind ? { kind, value: m[2].trim() } : null;
}

/** The page's lines turned so their text runs left to right, origin top-left, y down. */
function uprightLines(page) {
  const turns = ((Math.round(page.angle / 90) % 4) + 4) % 4;
  const { width: W, height: H } = page;
  const upright = ([x, y]) => [[x, y], [y, W - x], [W - x, H - y], [H - y, x]][turns];
  const [cw, ch] = turns % 2 ? [H, W] : [W, H];
  const lines = page.lines.map((line) => {
    const xs = [];
    const ys = [];
    for (let i = 0; i + 1 < line.polygon.length; i += 2) {
      const [x, y] = upright([line.polygon[i], line.polygon[i + 1]]);
      xs.push(x);
      ys.push(y);
    }
    const [x0, x1, y0, y1] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
    const [cx, cy] = [(x0 + x1) / 2, (y0 + y1) / 2];
    return { text: line.content, x0, x1, y0, y1, cx, cy, h: y1 - y0, d: Math.hypot(cw - cx, ch - cy) };
  });
  return { lines, cw, ch };
}

/** The text a label names: on its row to its right, else the nearest just below it. */
function valueOf(label, lines) {
  const h = label.h;
  const right = lines
    .filter((l) => l.cy >= label.y0 - h / 2 && l.cy <= label.y1 + h / 2 && l.x0 >= label.x1 - h / 4 && l.x0 - label.x1 <= 12 * h)
    .sort((p, q) => p.x0 - q.x0)[0];
  if (right) return right;
  return lines
    .filter((l) => l.y0 >= label.y1 - h / 4 && l.y0 - label.y1 <= 2.5 * Math.max(h, l.h) && l.x0 < label.x1 + h && l.x1 > label.x0 - h)
    .sort((p, q) => p.y0 - q.y0 || Math.abs(p.x0 - label.x0) - Math.abs(q.x0 - label.x0))[0];
}

/** The line and the lines that carry it on below it in the same size, aligned left or centred. */
function withContinuation(first, lines) {
  const group = [first];
  for (let last = first; group.length < 3; ) {
    const next = lines
      .filter(
        (l) =>
          !group.includes(l) &&
          l.y0 >= last.y1 - last.h / 4 &&
          l.y0 - last.y1 <= 0.9 * last.h &&
          Math.abs(l.h - last.h) <= 0.2 * last.h &&
          (Math.abs(l.x0 - last.x0) <= 2 * last.h || Math.abs(l.cx - last.cx) <= 2 * last.h),
      )
      .sort((p, q) => p.y0 - q.y0)[0];
    if (!next) break;
    group.push(next);
    last = next;
  }
  return group;
}

const NOTHING = { sheet_number: null, sheet_title: null, confident: false };

/**
 * { sheet_number, sheet_title, confident } from OCR pages: `confident` when the number looks
 * like one and was found in the title block and the title was named by a label or stood out
 * as the block's most prominent text; otherwise the fields are a guess.
 */
export function readTitleBlock(ocr) {
  const page = ocr.pages[0];
  if (!page || page.lines.length === 0) return NOTHING;
  const { lines, cw, ch } = uprightLines(page);
  const block = lines.filter((l) => l.cx >= cw * (1 - BLOCK_WIDTH) && l.cy >= ch * (1 - BLOCK_HEIGHT));
  const byCorner = [...lines].sort((p, q) => p.d - q.d);
  if (block.length === 0) {
    // No title block where drawings have one: the corner's two lines, guessed.
    return { sheet_number: byCorner[0].text, sheet_title: byCorner[1]?.text ?? null, confident: false };
  }

  const labels = [];
  const inline = [];
  const texts = [];
  for (const l of block) {
    const kind = labelKind(l.text);
    if (kind) labels.push({ ...l, kind });
    else {
      const named = inlineLabel(l.text);
      if (named) inline.push({ ...l, ...named });
      else texts.push(l);
    }
  }
  const values = new Map(labels.map((label) => [label, valueOf(label, texts)]));
  const named = (kind) => [
    ...inline.filter((l) => l.kind === kind).map((l) => ({ text: l.value, line: null })),
    ...labels.filter((l) => l.kind === kind && values.get(l)).map((l) => ({ text: values.get(l).text, line: values.get(l) })),
  ];

  // The number: what a number label names, else the most prominent text that looks like one.
  let number = named('number').find((v) => SHEET_NUMBER.test(v.text));
  if (!number) {
    const looks = texts.filter((l) => SHEET_NUMBER.test(l.text)).sort((p, q) => q.h - p.h || p.d - q.d)[0];
    if (looks) number = { text: looks.text, line: looks };
  }
  if (!number) {
    const nearest = byCorner.find((l) => !labelKind(l.text));
    number = { text: nearest?.text ?? null, line: nearest ?? null };
  }
  const numberFound = SHEET_NUMBER.test(number.text ?? '');

  // The title: what a title label names (with its second line), else the most prominent text
  // that no other label claims.
  const claimed = new Set([number.line, ...[...values].filter(([label]) => label.kind !== 'title').map(([, v]) => v)]);
  const free = texts.filter((l) => !claimed.has(l) && l.text !== number.text);
  const byLabel = named('title').find((v) => v.text !== number.text);
  if (byLabel) {
    const group = byLabel.line ? withContinuation(byLabel.line, free) : [];
    const text = group.length ? group.map((l) => l.text).join(' ') : byLabel.text;
    return { sheet_number: number.text, sheet_title: text, confident: numberFound };
  }
  const prominent = [...free].sort((p, q) => q.h - p.h || p.y0 - q.y0)[0];
  if (!prominent) return { sheet_number: number.text, sheet_title: null, confident: false };
  const group = withContinuation(prominent, free);
  // A tie in size with text outside the title leaves the choice a guess.
  const tied = free.some((l) => !group.includes(l) && l.h >= prominent.h * 0.95);
  return { sheet_number: number.text, sheet_title: group.map((l) => l.text).join(' '), confident: numberFound && !tied };
}
