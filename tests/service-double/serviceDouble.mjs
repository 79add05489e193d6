// A local stand-in of the document-processing service, for tests and development runs.
// It speaks the service's HTTP API under /api/v1 as strictly as the service does, accepts
// the pre-signed uploads it hands out as an object store would, serves the processed
// copies and the service's web site, and is steered by tests through a control API under
// /__control (or the returned object, in process).
import { createHash, createHmac, randomBytes, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { keptCertificate, spkiHash } from './certificate.mjs';
import { keptState } from './keptState.mjs';
import { bodyProblem, headerProblem } from './requestRules.mjs';
import { looksLikePdf, readTextLayer } from './textLayer.mjs';
import { readTitleBlock } from './titleBlock.mjs';
import { defaultFeed, webSiteAnswer } from './webSite.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const FIXTURE_SHEETS = join(here, '../fixtures/pdf/sheets.json');
const { PDFDocument } = createRequire(join(here, '../../ui/package.json'))('pdf-lib');

/** The desktop app's own origin and Vite's dev and preview servers. */
export const DEFAULT_ORIGINS = [
  'lunvar://localhost',
  'http://localhost:5173',
  'http://127.0.0.1:5173',
  'http://localhost:4173',
  'http://127.0.0.1:4173',
];

/** The bearer token required unless another is named. */
export const DEFAULT_TOKEN = 'service-double-token';

/** A confirmed document moves one step along its script per step time; the last step holds. */
export const DEFAULT_SCRIPT = [
  { status: 'processing', processing_stage: 'inspecting' },
  { status: 'processing', processing_stage: 'processing' },
  { status: 'processing', processing_stage: 'verifying' },
  { status: 'completed', processing_stage: null, extraction_method: null },
  { status: 'completed', processing_stage: null, extraction_method: 'text_layer' },
];
export const DEFAULT_STEP_MS = 1000;

/** How sure the double is of fields it read: from the fixture table, read from the title block, guessed. */
export const CONFIDENCE = { table: 0.95, titleBlock: 0.92, guessed: 0.45 };

/** The processed copy's document-information Producer, which tells it from the original. */
export const PROCESSED_PRODUCER = 'service double: searchable copy';

const UPLOAD_LIFETIME_S = 900;
const DOWNLOAD_LIFETIME_S = 3600;
const LOW_CREDITS = 5;
const LOOPBACK = new Set(['127.0.0.1', '::1', 'localhost']);

/** Endpoint names used by fault injection and the request log. */
const ROUTES = [
  ['POST', /^\/documents\/upload-url$/, 'upload-url'],
  ['POST', /^\/documents\/confirm$/, 'confirm'],
  ['POST', /^\/documents\/status$/, 'status'],
  ['GET', /^\/documents$/, 'list'],
  ['POST', /^\/documents\/([^/]+)\/metadata$/, 'metadata'],
  ['POST', /^\/documents\/([^/]+)\/report$/, 'report'],
  ['GET', /^\/documents\/([^/]+)$/, 'document'],
  ['POST', /^\/events$/, 'events'],
  ['POST', /^\/portal\/link$/, 'portal'],
];
/** The endpoints whose answers change what the service keeps. */
const CHANGING = new Set(['upload-url', 'confirm', 'metadata', 'report']);
export const FAULT_ENDPOINTS = [...ROUTES.map(([, , name]) => name), 'upload', 'download', 'feed'];

const error = (status, code, message) => ({ status, json: { error: code, message } });
const notFound = () => error(404, 'not_found', 'Document not found');
const s3Error = (status, code, message) => ({
  status,
  text: `<?xml version="1.0" encoding="UTF-8"?><Error><Code>${code}</Code><Message>${message}</Message></Error>`,
  headers: { 'Content-Type': 'application/xml' },
});

/** Faults that change when or whether the real answer is sent, rather than what it says. */
const TIMING_KINDS = new Set(['hang', 'delay', 'heldBack']);

/** Checks a fault's timing and selection options; throws with the rule broken. */
function checkFault(fault) {
  const wholeFrom0 = (n) => Number.isSafeInteger(n) && n >= 0;
  if (fault.times !== undefined && !wholeFrom0(fault.times)) throw new Error('times must be a whole number from 0');
  if (fault.kind === 'delay' && !wholeFrom0(fault.ms)) throw new Error('a delay needs ms, a whole number from 0');
  if (fault.kind === 'heldBack' && fault.ms !== undefined && !wholeFrom0(fault.ms)) {
    throw new Error('ms must be a whole number from 0');
  }
  if (fault.share !== undefined && !(typeof fault.share === 'number' && fault.share > 0 && fault.share <= 1)) {
    throw new Error('share must be a number above 0 and at most 1');
  }
  if (fault.forMs !== undefined && !(Number.isSafeInteger(fault.forMs) && fault.forMs > 0)) {
    throw new Error('forMs must be a whole number above 0');
  }
}

/** Ready-made faults; any other is given as { status, json | text, headers }. */
function faultAnswer(fault) {
  switch (fault.kind) {
    case '429':
      return {
        ...error(429, 'rate_limited', 'Too many requests'),
        headers: fault.retryAfter === undefined ? {} : { 'Retry-After': String(fault.retryAfter) },
      };
    case '401':
      return error(401, 'unauthorized', 'Invalid or expired token');
    case 'wrong_region':
      return error(409, 'wrong_region', 'This account lives in another region');
    case 'html502':
      return {
        status: 502,
        text: '<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>',
        headers: { 'Content-Type': 'text/html' },
      };
    case '204':
      return { status: 204 };
    default:
      return { status: fault.status ?? 500, json: fault.json, text: fault.text, headers: fault.headers ?? {} };
  }
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function parseJson(raw) {
  try {
    return { value: JSON.parse(raw.toString('utf8')) };
  } catch {
    return { error: true };
  }
}

/** A path segment decoded, or null when its percent-escapes are broken. */
function decodeSegment(segment) {
  try {
    return decodeURIComponent(segment);
  } catch {
    return null;
  }
}

/** The same OCR in another resolution: coordinates and page size scaled alike. */
function scaleOcr(ocr, factor) {
  if (factor === 1) return ocr;
  const scale = (n) => Math.round(n * factor * 100) / 100;
  return {
    pages: ocr.pages.map((p) => ({
      ...p,
      width: scale(p.width),
      height: scale(p.height),
      lines: p.lines.map((l) => ({ ...l, polygon: l.polygon.map(scale) })),
    })),
  };
}

/** Reading the text layer takes a moment; answers that need it wait for it. */
function readingOf(bytes) {
  return looksLikePdf(bytes)
    ? readTextLayer(bytes).catch(() => ({ failure: 'The file could not be read as a PDF' }))
    : Promise.resolve({ failure: 'The file is not a PDF' });
}

/** The searchable copy: the uploaded document with its Producer marked, else a marked tail. */
async function processedCopy(bytes) {
  try {
    const pdf = await PDFDocument.load(bytes, { updateMetadata: false });
    pdf.setProducer(PROCESSED_PRODUCER);
    return Buffer.from(await pdf.save({ useObjectStreams: false }));
  } catch {
    return Buffer.concat([bytes, Buffer.from(`\n%${PROCESSED_PRODUCER}\n`)]);
  }
}

/**
 * Starts the double. Options: port (0 for any; default 47321), host ("127.0.0.1"),
 * https (true: with the kept certificate of certificate.mjs; false: plain HTTP), origins
 * (CORS; "*" admits any), uploadHost (host of the upload addresses; default
 * "uploads.localhost" over HTTPS), webHost (host of the web site's addresses; default
 * "localhost" when listening on loopback), sheets (file name to extracted fields; default
 * the fixture table), credits ({ balance } or null for none; default 100), token (the
 * bearer token required; null for any; default DEFAULT_TOKEN), stepMs (time per status
 * step), ocrDpi (resolution of the OCR coordinates; default 72, PDF points), stateDir (a
 * folder that keeps documents, credits and reports across runs; default none).
 */
export async function startServiceDouble(options = {}) {
  const useHttps = options.https ?? true;
  const scheme = useHttps ? 'https' : 'http';
  const host = options.host ?? '127.0.0.1';
  const origins = new Set(options.origins ?? DEFAULT_ORIGINS);
  const kept = options.stateDir ? keptState(options.stateDir) : null;
  const loaded = kept?.load() ?? null;
  // Kept with the documents, so the addresses handed out before a restart still verify.
  const signingKey = loaded?.signingKey ?? randomBytes(32);
  const fixtureSheets = options.sheets ?? JSON.parse(readFileSync(FIXTURE_SHEETS, 'utf8'));
  const stepMs = options.stepMs ?? DEFAULT_STEP_MS;
  const ocrScale = (options.ocrDpi ?? 72) / 72;
  const uploadHost = options.uploadHost ?? (useHttps ? 'uploads.localhost' : host);
  const webHost = options.webHost ?? (LOOPBACK.has(host) ? 'localhost' : host);
  const certificate = useHttps ? keptCertificate([...new Set(['localhost', uploadHost, webHost, host])]) : null;

  let clockOffset = 0;
  const now = () => Date.now() + clockOffset;

  const state = {};
  function reset() {
    Object.assign(state, {
      documents: new Map(),
      log: [],
      faults: new Map(),
      script: DEFAULT_SCRIPT,
      scriptsByFilename: new Map(),
      sheets: new Map(Object.entries(fixtureSheets)),
      credits: options.credits === undefined ? { balance: 100 } : options.credits,
      token: options.token === undefined ? DEFAULT_TOKEN : options.token,
      feed: null,
      webPages: new Map(),
    });
    clockOffset = 0;
  }
  reset();
  if (loaded) {
    for (const doc of loaded.documents) {
      if (doc.bytes) doc.reading = readingOf(doc.bytes);
      state.documents.set(doc.id, doc);
    }
    state.credits = loaded.credits;
  }
  /** After every change, when the state is kept: before the answer goes out. */
  const changed = () => kept?.save({ signingKey, credits: state.credits, documents: [...state.documents.values()] });
  changed();

  let origin = '';
  let webOrigin = '';
  let port = 0;
  const bracket = (h) => (h.includes(':') ? `[${h}]` : h);
  const sign = (what, expires) => createHmac('sha256', signingKey).update(`${what}\n${expires}`).digest('hex');
  const signedQuery = (what, lifetime) => {
    const expires = Math.floor(now() / 1000) + lifetime;
    return { query: `X-Expires=${expires}&X-Signature=${sign(what, expires)}`, expires };
  };
  /** Why a pre-signed address is refused, or null. */
  const signatureProblem = (what, query) => {
    const expires = Number(query.get('X-Expires'));
    if ((query.get('X-Signature') ?? '') !== sign(what, expires)) return s3Error(403, 'SignatureDoesNotMatch', 'The signature does not match');
    if (!(expires * 1000 > now())) return s3Error(403, 'AccessDenied', 'Request has expired');
    return null;
  };

  const uploadUrl = (doc) => {
    const { query, expires } = signedQuery(doc.id, UPLOAD_LIFETIME_S);
    return { url: `${scheme}://${bracket(uploadHost)}:${port}/uploads/${doc.id}?${query}`, expires };
  };
  const fileUrl = (doc, which) => `${origin}/files/${doc.id}/${which}.pdf?${signedQuery(`${doc.id}/${which}`, DOWNLOAD_LIFETIME_S).query}`;

  /**
   * The fault this request of the endpoint meets, or null. Only the oldest fault still in
   * force is considered; one with a share meets only that share of requests, spread evenly
   * (a share of 0.5 meets every second one).
   */
  function takeFault(endpoint) {
    const queue = state.faults.get(endpoint);
    if (!queue) return null;
    while (queue.length > 0 && queue[0].until !== null && now() >= queue[0].until) queue.shift();
    const fault = queue[0];
    if (!fault) return null;
    const seen = fault.seen++;
    if (fault.share !== undefined && Math.floor((seen + 1) * fault.share) === Math.floor(seen * fault.share)) return null;
    if (--fault.remaining <= 0) queue.shift();
    return fault;
  }

  /** Keeps a request open without an answer, until the client gives up or the double stops. */
  const hold = () => undefined;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  /**
   * Answers a request of an endpoint: with its fault if it meets one, else with what `work`
   * makes of it. A hang never answers (nor does the work); a delay waits before the work; an
   * answer held back is the work done at once and its answer sent late, or never.
   */
  async function answerWith(endpoint, req, res, work, withCredits = false) {
    const fault = takeFault(endpoint);
    if (fault && !TIMING_KINDS.has(fault.kind)) return send(req, res, faultAnswer(fault), withCredits);
    if (fault?.kind === 'hang') return hold();
    if (fault?.kind === 'delay') await sleep(fault.ms);
    const answer = await work();
    if (fault?.kind === 'heldBack') {
      if (fault.ms === undefined) return hold();
      await sleep(fault.ms);
    }
    return send(req, res, answer, withCredits);
  }

  const withLow = (credits) => credits && { balance: credits.balance, low: credits.balance <= LOW_CREDITS };

  function scriptFor(doc) {
    return doc.script ?? state.scriptsByFilename.get(doc.filename) ?? state.script;
  }

  function currentStep(doc) {
    if (!doc.confirmed) return { status: 'uploading', processing_stage: null };
    const script = scriptFor(doc);
    const step = Math.floor((now() - doc.confirmedAt) / stepMs);
    return script[Math.min(Math.max(step, 0), script.length - 1)];
  }

  /** The extracted fields once the step names a method; the step's own values win. */
  async function describe(doc) {
    let step = currentStep(doc);
    const read = doc.reading ? await doc.reading : null;
    if (doc.confirmed && read?.failure) step = { status: 'failed', processing_stage: null, error: read.failure };
    const out = {
      document_id: doc.id,
      status: step.status,
      processing_stage: step.processing_stage ?? null,
      pages: doc.confirmed && read?.pageCount ? read.pageCount : null,
    };
    if (step.extraction_method) {
      const table = state.sheets.get(doc.filename);
      const block = read?.ocr ? readTitleBlock(read.ocr) : { sheet_number: null, sheet_title: null, confident: false };
      const fields = table ?? block;
      const confidence = table ? CONFIDENCE.table : block.confident ? CONFIDENCE.titleBlock : CONFIDENCE.guessed;
      Object.assign(out, {
        sheet_number: fields.sheet_number ?? null,
        sheet_title: fields.sheet_title ?? null,
        project_name: fields.project_name ?? null,
        full_project_name: fields.full_project_name ?? null,
        building: fields.building ?? null,
        project_number: fields.project_number ?? null,
        project_date: fields.project_date ?? null,
        extraction_confidence: fields.extraction_confidence ?? confidence,
        extraction_method: step.extraction_method,
      });
    }
    const { status, processing_stage, ...rest } = step;
    Object.assign(out, rest);
    out.reported_at = doc.reportedAt;
    out.refunded_at = doc.refundedAt;
    return { out, read };
  }

  async function documentRecord(doc) {
    const { out, read } = await describe(doc);
    const record = {
      document_id: doc.id,
      filename: doc.filename,
      status: out.status,
      processing_stage: out.processing_stage,
      // The service sends the size as text.
      file_size_mb: (doc.fileSize / (1024 * 1024)).toFixed(2),
      pages: out.pages,
      created_at: doc.createdAt,
      ...out,
    };
    if (out.status === 'failed') record.error_message = out.error ?? 'Processing failed';
    delete record.error;
    if (out.status === 'completed' && read?.ocr) record.ocr_data = scaleOcr(read.ocr, ocrScale);
    if (out.status === 'completed') record.download_url = fileUrl(doc, 'processed');
    if (doc.bytes) record.original_download_url = fileUrl(doc, 'original');
    return record;
  }

  function corsHeaders(req) {
    const from = req.headers.origin;
    if (!from || !(origins.has('*') || origins.has(from))) return {};
    return { 'Access-Control-Allow-Origin': from, Vary: 'Origin', 'Access-Control-Expose-Headers': 'Retry-After' };
  }

  function send(req, res, { status = 200, json, text, body, headers = {} }, withCredits) {
    const out = { ...corsHeaders(req), ...headers };
    let payload = body ?? null;
    if (status !== 204 && payload === null) {
      if (text !== undefined) payload = text;
      else {
        const value = json === undefined ? {} : json;
        // The service does not tell an unknown caller its balance.
        if (withCredits && status !== 401 && state.credits && value && typeof value === 'object' && !Array.isArray(value)) {
          value.credits = withLow(state.credits);
        }
        payload = JSON.stringify(value);
        out['Content-Type'] ??= 'application/json';
      }
    }
    res.writeHead(status, out);
    res.end(status === 204 ? undefined : payload);
  }

  function documentIn(segment) {
    const id = decodeSegment(segment);
    if (id === null) return { answer: error(400, 'invalid_request', 'The document id is not a valid path segment') };
    const doc = state.documents.get(id);
    return doc ? { doc } : { answer: notFound() };
  }

  const api = {
    async 'upload-url'(body) {
      if (state.credits && state.credits.balance <= 0) {
        return error(402, 'out_of_credits', 'You are out of credits. Add credits to continue.');
      }
      const doc = {
        id: randomUUID(),
        filename: body.filename,
        fileSize: body.file_size,
        contentType: body.content_type,
        appVersion: body.app_version,
        createdAt: new Date(now()).toISOString(),
        bytes: null,
        reading: null,
        processed: null,
        confirmed: false,
        confirmedAt: null,
        charged: false,
        script: null,
        metadata: [],
        reportedAt: null,
        refundedAt: null,
      };
      state.documents.set(doc.id, doc);
      const { url, expires } = uploadUrl(doc);
      return { json: { document_id: doc.id, upload_url: url, expires_at: new Date(expires * 1000).toISOString() } };
    },

    async confirm(body) {
      const doc = state.documents.get(body.document_id);
      if (!doc) return notFound();
      if (body.uploaded !== true || !doc.bytes) return error(409, 'not_uploaded', 'The file has not been uploaded');
      if (!doc.confirmed) {
        if (state.credits) {
          if (state.credits.balance <= 0) return error(402, 'out_of_credits', 'You are out of credits. Add credits to continue.');
          state.credits = { balance: state.credits.balance - 1 };
          doc.charged = true;
        }
        doc.confirmed = true;
        doc.confirmedAt = now();
      }
      return { json: { document_id: doc.id, status: 'processing' } };
    },

    async status(body) {
      const data = [];
      for (const id of new Set(body.ids)) {
        const doc = state.documents.get(id);
        if (doc) data.push((await describe(doc)).out);
      }
      return { json: { data } };
    },

    async document(_body, [segment]) {
      const { doc, answer } = documentIn(segment);
      return answer ?? { json: await documentRecord(doc) };
    },

    async list(_body, _match, query) {
      const page = Math.max(1, Number(query.get('page')) || 1);
      const all = [...state.documents.values()];
      const perPage = 20;
      const slice = all.slice((page - 1) * perPage, page * perPage);
      return { json: { data: await Promise.all(slice.map(documentRecord)), page, total: all.length } };
    },

    async metadata(body, [segment]) {
      const { doc, answer } = documentIn(segment);
      if (answer) return answer;
      doc.metadata.push({ fields: body.fields, event: body.event });
      return { status: 204 };
    },

    async report(_body, [segment]) {
      const { doc, answer } = documentIn(segment);
      if (answer) return answer;
      const refund = doc.reportedAt === null && doc.charged;
      if (doc.reportedAt === null) doc.reportedAt = new Date(now()).toISOString();
      if (refund) {
        doc.refundedAt = doc.reportedAt;
        if (state.credits) state.credits = { balance: state.credits.balance + 1 };
      }
      return { json: { refunded: refund } };
    },

    async events() {
      return { status: 204 };
    },

    async portal() {
      return { json: { url: `${webOrigin}/portal/usage` } };
    },
  };

  function authorized(req) {
    const match = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
    return Boolean(match) && (state.token === null || match[1] === state.token);
  }

  async function handleApi(req, res, path, query, raw) {
    const route = ROUTES.find(([method, pattern]) => method === req.method && pattern.test(path));
    if (!route) return send(req, res, error(404, 'not_found', 'No such endpoint'), true);
    const [, pattern, name] = route;
    return answerWith(
      name,
      req,
      res,
      async () => {
        if (!authorized(req)) return faultAnswer({ kind: '401' });
        const badHeaders = headerProblem(req.headers);
        if (badHeaders) return error(badHeaders[0], 'invalid_request', badHeaders[1]);
        const parsed = raw.length === 0 ? { value: null } : parseJson(raw);
        const problem = bodyProblem(name, raw, parsed);
        if (problem) return error(parsed.error ? 400 : 422, 'invalid_request', problem);
        const answer = await api[name](parsed.value, path.match(pattern).slice(1), query);
        if (CHANGING.has(name)) changed();
        return answer;
      },
      true,
    );
  }

  function upload(req, segment, query, raw) {
    const id = decodeSegment(segment);
    const doc = id === null ? undefined : state.documents.get(id);
    if (!doc) return s3Error(403, 'SignatureDoesNotMatch', 'The signature does not match');
    const refused = signatureProblem(id, query);
    if (refused) return refused;
    // An object store takes a single body of announced length, never a chunked one.
    if (req.headers['transfer-encoding'] !== undefined || req.headers['content-length'] === undefined) {
      return s3Error(411, 'MissingContentLength', 'You must provide the Content-Length HTTP header.');
    }
    if ((req.headers['content-type'] ?? '') !== doc.contentType) {
      return s3Error(403, 'SignatureDoesNotMatch', 'Content-Type does not match the signed one');
    }
    if (raw.length === 0 && doc.fileSize !== 0) {
      return s3Error(400, 'IncompleteBody', 'The request body is empty.');
    }
    kept?.saveBytes(doc.id, raw);
    doc.bytes = raw;
    doc.processed = null;
    doc.reading = readingOf(raw);
    changed();
    return { status: 200, text: '', headers: { ETag: `"${createHash('md5').update(raw).digest('hex')}"` } };
  }

  async function download(segment, which, query) {
    const id = decodeSegment(segment);
    const doc = id === null ? undefined : state.documents.get(id);
    if (!doc || !doc.bytes) return s3Error(404, 'NoSuchKey', 'The specified key does not exist.');
    const refused = signatureProblem(`${id}/${which}`, query);
    if (refused) return refused;
    let bytes = doc.bytes;
    if (which === 'processed') {
      if ((await describe(doc)).out.status !== 'completed') return s3Error(404, 'NoSuchKey', 'Not processed yet.');
      doc.processed ??= processedCopy(doc.bytes);
      bytes = await doc.processed;
    }
    return {
      body: bytes,
      headers: { 'Content-Type': 'application/pdf', 'Content-Disposition': `attachment; filename="${which}.pdf"` },
    };
  }

  const control = {
    reset: () => {
      reset();
      kept?.clear();
    },
    log: () => state.log,
    clearLog: () => void (state.log = []),
    /** { balance } (a whole number from 0), or null to send no credits; `low` follows the balance. */
    setCredits: (credits) => {
      if (credits !== null && !(Number.isSafeInteger(credits?.balance) && credits.balance >= 0)) {
        throw new Error('credits: balance must be a whole number from 0');
      }
      state.credits = credits && { balance: credits.balance };
    },
    /** The bearer token to require; null admits any token, but never none. */
    setToken: (token) => void (state.token = token ?? null),
    /**
     * endpoint: one of FAULT_ENDPOINTS. times: how many requests meet it (default 1, or
     * without end when forMs is given; 0: none). forMs: in force for that long on the
     * double's clock. share: the share of the endpoint's requests that meet it.
     */
    addFault: (endpoint, fault) => {
      if (!FAULT_ENDPOINTS.includes(endpoint)) throw new Error(`no endpoint named ${endpoint}`);
      checkFault(fault);
      const times = fault.times ?? (fault.forMs === undefined ? 1 : Infinity);
      if (times === 0) return;
      if (!state.faults.has(endpoint)) state.faults.set(endpoint, []);
      const until = fault.forMs === undefined ? null : now() + fault.forMs;
      state.faults.get(endpoint).push({ ...fault, remaining: times, seen: 0, until });
    },
    /** Steps for one document, for every upload of a file name, or (neither) the default. */
    setScript: (steps, { documentId, filename } = {}) => {
      if (!Array.isArray(steps) || steps.length === 0) throw new Error('a script needs at least one step');
      if (documentId) {
        const doc = state.documents.get(documentId);
        if (!doc) throw new Error(`no document ${documentId}`);
        doc.script = steps;
      } else if (filename) state.scriptsByFilename.set(filename, steps);
      else state.script = steps;
    },
    setSheet: (filename, fields) => void state.sheets.set(filename, fields),
    /** The feed document served at /whats-new.json, as given (null: the default feed). */
    setFeed: (feed) => void (state.feed = feed ?? null),
    /** A page of the web site served as given at `path` (any query), in place of the site's own (null: its own again). */
    setWebPage: (path, html) => {
      if (typeof path !== 'string' || !path.startsWith('/')) throw new Error('path must start with /');
      if (html === null || html === undefined) state.webPages.delete(path);
      else if (typeof html !== 'string') throw new Error('html must be a text');
      else state.webPages.set(path, html);
    },
    /** Moves the double's clock on: status steps and address lifetimes follow it. */
    advance: (ms) => void (clockOffset += ms),
    documents: () =>
      [...state.documents.values()].map((d) => ({
        id: d.id,
        filename: d.filename,
        appVersion: d.appVersion,
        uploadedBytes: d.bytes ? d.bytes.length : null,
        confirmed: d.confirmed,
        charged: d.charged,
        metadata: d.metadata,
        reportedAt: d.reportedAt,
      })),
    credits: () => withLow(state.credits),
  };

  async function handleControl(req, res, path, raw) {
    const parsed = raw.length === 0 ? { value: {} } : parseJson(raw);
    const body = parsed.value;
    if (parsed.error || typeof body !== 'object' || body === null) {
      return send(req, res, error(400, 'invalid_request', 'The body must be a JSON object'));
    }
    const ok = (json = { ok: true }) => {
      if (req.method !== 'GET') changed();
      send(req, res, { json });
    };
    try {
      switch (`${req.method} ${path}`) {
        case 'GET /__control/log':
          return ok(control.log());
        case 'DELETE /__control/log':
          control.clearLog();
          return ok();
        case 'POST /__control/reset':
          control.reset();
          return ok();
        case 'GET /__control/documents':
          return ok(control.documents());
        case 'GET /__control/credits':
          return ok(control.credits());
        case 'POST /__control/credits':
          control.setCredits(body.balance === undefined ? null : { balance: body.balance });
          return ok();
        case 'POST /__control/token':
          control.setToken(body.token);
          return ok();
        case 'POST /__control/faults':
          control.addFault(body.endpoint, body);
          return ok();
        case 'POST /__control/script':
          control.setScript(body.steps, body);
          return ok();
        case 'POST /__control/sheets':
          for (const [name, fields] of Object.entries(body)) control.setSheet(name, fields);
          return ok();
        case 'POST /__control/web-page':
          control.setWebPage(body.path, body.html);
          return ok();
        case 'POST /__control/feed':
          control.setFeed(body.feed);
          return ok();
        case 'POST /__control/advance':
          control.advance(Number(body.ms) || 0);
          return ok();
        default:
          return send(req, res, error(404, 'not_found', 'No such control'));
      }
    } catch (e) {
      return send(req, res, error(400, 'invalid_request', e.message));
    }
  }

  async function handle(req, res) {
    const url = new URL(req.url, origin);
    const path = url.pathname;
    const raw = await readBody(req);
    if (req.method === 'OPTIONS') {
      const cors = corsHeaders(req);
      if (!cors['Access-Control-Allow-Origin']) return send(req, res, { status: 403, text: 'Origin not allowed' });
      return send(req, res, {
        status: 204,
        headers: {
          'Access-Control-Allow-Methods': 'GET, POST, PUT, OPTIONS',
          'Access-Control-Allow-Headers': 'Authorization, Content-Type, Accept',
          'Access-Control-Max-Age': '600',
        },
      });
    }
    if (path.startsWith('/__control/')) return handleControl(req, res, path, raw);

    const uploadPath = path.match(/^\/uploads\/([^/]+)$/);
    state.log.push({
      time: new Date(now()).toISOString(),
      method: req.method,
      path: path + url.search,
      headers: { ...req.headers },
      body: uploadPath ? null : raw.toString('utf8'),
      bodyLength: raw.length,
    });
    if (path.startsWith('/api/v1/')) return handleApi(req, res, path.slice('/api/v1'.length), url.searchParams, raw);
    if (uploadPath && req.method === 'PUT') {
      return answerWith('upload', req, res, () => upload(req, uploadPath[1], url.searchParams, raw));
    }
    const file = path.match(/^\/files\/([^/]+)\/(processed|original)\.pdf$/);
    if (file && req.method === 'GET') return answerWith('download', req, res, () => download(file[1], file[2], url.searchParams));
    if (req.method === 'GET') {
      const site = () => webSiteAnswer(path, state.feed ?? defaultFeed(webOrigin), url.searchParams);
      if (path === '/whats-new.json') return answerWith('feed', req, res, site);
      const given = state.webPages.get(path);
      if (given !== undefined) return send(req, res, { text: given, headers: { 'Content-Type': 'text/html' } });
      const page = site();
      if (page) return send(req, res, page);
    }
    send(req, res, { status: 404, text: 'Not found' });
  }

  const onRequest = (req, res) =>
    handle(req, res).catch((e) => {
      // A fault of the double itself: said plainly, without its stack.
      if (!res.headersSent) send(req, res, error(500, 'double_failure', String(e?.message ?? e)));
      else res.destroy();
    });
  const server = useHttps
    ? https.createServer({ key: certificate.key, cert: certificate.cert }, onRequest)
    : http.createServer(onRequest);

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 47321, host, resolve);
  });
  port = server.address().port;
  origin = `${scheme}://${bracket(host)}:${port}`;
  webOrigin = `${scheme}://${bracket(webHost)}:${port}`;

  const keeping = Object.fromEntries(
    Object.entries(control).map(([name, fn]) => [
      name,
      ['log', 'documents', 'credits'].includes(name)
        ? fn
        : (...args) => {
            const result = fn(...args);
            changed();
            return result;
          },
    ]),
  );
  return {
    ...keeping,
    origin,
    stateDir: kept?.dir ?? null,
    apiBase: `${origin}/api/v1`,
    /** The service's web site: the feed at /whats-new.json, release pages, the usage page. */
    webOrigin,
    port,
    uploadHost,
    /** The certificate (PEM) to trust over HTTPS, and the file that holds it. */
    ca: certificate?.cert ?? null,
    caFile: certificate?.file ?? null,
    /** Its public key's hash, for Chromium's --ignore-certificate-errors-spki-list. */
    spki: certificate ? spkiHash(certificate.cert) : null,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
