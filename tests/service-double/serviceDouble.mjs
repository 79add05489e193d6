// A local stand-in of the document-processing service, for tests and development runs.
// It speaks the service's HTTP API under /api/v1 as the interface uses it, accepts the
// pre-signed uploads it hands out, serves the processed copies, and is steered by tests
// through a control API under /__control (or the returned object, in process).
import { createHash, createHmac, randomBytes, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readTextLayer, sheetFromCorner } from './textLayer.mjs';
import { makeCertificate } from './certificate.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const FIXTURE_SHEETS = join(here, '../fixtures/pdf/sheets.json');

/** The desktop app's own origin and Vite's dev and preview servers. */
export const DEFAULT_ORIGINS = [
  'lunvar://localhost',
  'http://localhost:5173',
  'http://127.0.0.1:5173',
  'http://localhost:4173',
  'http://127.0.0.1:4173',
];

/** Each status poll moves a confirmed document one step on; the last step repeats. */
export const DEFAULT_SCRIPT = [
  { status: 'processing', processing_stage: 'inspecting' },
  { status: 'processing', processing_stage: 'reading' },
  { status: 'completed', processing_stage: 'extracting', extraction_method: null },
  { status: 'completed', processing_stage: null, extraction_method: 'text_layer' },
];

const UPLOAD_LIFETIME_S = 900;
const LOW_CREDITS = 5;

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

/** Ready-made faults; any other is given as { status, json | text, headers }. */
function faultAnswer(fault) {
  switch (fault.kind) {
    case '429':
      return {
        status: 429,
        json: { error: 'rate_limited', message: 'Too many requests' },
        headers: fault.retryAfter === undefined ? {} : { 'Retry-After': String(fault.retryAfter) },
      };
    case '401':
      return { status: 401, json: { error: 'unauthorized', message: 'Invalid or expired token' } };
    case 'wrong_region':
      return { status: 409, json: { error: 'wrong_region', message: 'This account lives in another region' } };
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
  if (raw.length === 0) return {};
  try {
    return JSON.parse(raw.toString('utf8'));
  } catch {
    return undefined;
  }
}

/**
 * Starts the double. Options: port (0 for any; default 47321), host ("127.0.0.1"),
 * https (false), origins (CORS; "*" admits any), uploadHost (host name of the upload and
 * download addresses; with https it is added to the certificate), sheets (file name to
 * extracted fields; default the fixture table), credits ({ balance, low } or null), token
 * (the bearer token required, or null for any).
 */
export async function startServiceDouble(options = {}) {
  const useHttps = Boolean(options.https);
  const host = options.host ?? '127.0.0.1';
  const origins = new Set(options.origins ?? DEFAULT_ORIGINS);
  const signingKey = randomBytes(32);
  const fixtureSheets = options.sheets ?? JSON.parse(readFileSync(FIXTURE_SHEETS, 'utf8'));

  const state = {};
  function reset() {
    Object.assign(state, {
      documents: new Map(),
      log: [],
      faults: new Map(),
      script: DEFAULT_SCRIPT,
      scriptsByFilename: new Map(),
      sheets: new Map(Object.entries(fixtureSheets)),
      credits: options.credits === undefined ? { balance: 100, low: false } : options.credits,
      token: options.token ?? null,
    });
  }
  reset();

  let certificate = null;
  const uploadHost = options.uploadHost ?? host;
  if (useHttps) certificate = makeCertificate([...new Set(['localhost', uploadHost, host])]);

  let origin = '';
  const sign = (id, expires) => createHmac('sha256', signingKey).update(`${id}\n${expires}`).digest('hex');

  function uploadUrl(doc) {
    const expires = Math.floor(Date.now() / 1000) + UPLOAD_LIFETIME_S;
    const base = `${useHttps ? 'https' : 'http'}://${uploadHost.includes(':') ? `[${uploadHost}]` : uploadHost}:${port}`;
    return { url: `${base}/uploads/${doc.id}?X-Expires=${expires}&X-Signature=${sign(doc.id, expires)}`, expires };
  }

  function fileUrl(doc, which) {
    return `${origin}/files/${doc.id}/${which}.pdf`;
  }

  function takeFault(endpoint) {
    const queue = state.faults.get(endpoint);
    if (!queue || queue.length === 0) return null;
    const fault = queue[0];
    if (--fault.remaining <= 0) queue.shift();
    return faultAnswer(fault);
  }

  function scriptFor(doc) {
    return state.scriptsByFilename.get(doc.filename) ?? doc.script ?? state.script;
  }

  function currentStep(doc) {
    if (!doc.confirmed) return { status: 'uploading', processing_stage: null };
    if (doc.step < 0) return { status: 'processing', processing_stage: 'queued' };
    const script = scriptFor(doc);
    return script[Math.min(doc.step, script.length - 1)];
  }

  /** The extracted fields once the step names a method; the step's own values win. */
  async function describe(doc) {
    const step = currentStep(doc);
    const read = doc.reading ? await doc.reading : null;
    const out = {
      document_id: doc.id,
      status: step.status,
      processing_stage: step.processing_stage ?? null,
      pages: doc.confirmed && read ? read.pageCount : null,
    };
    if (step.extraction_method) {
      const table = state.sheets.get(doc.filename);
      const fields = table ?? (read ? sheetFromCorner(read.ocr) : { sheet_number: null, sheet_title: null });
      Object.assign(out, {
        sheet_number: fields.sheet_number ?? null,
        sheet_title: fields.sheet_title ?? null,
        project_name: fields.project_name ?? null,
        full_project_name: fields.full_project_name ?? null,
        building: fields.building ?? null,
        project_number: fields.project_number ?? null,
        project_date: fields.project_date ?? null,
        extraction_confidence: fields.extraction_confidence ?? (table ? 0.95 : 0.85),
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
    if (out.status === 'completed' && read) record.ocr_data = read.ocr;
    if (doc.bytes) {
      record.download_url = fileUrl(doc, 'processed');
      record.original_download_url = fileUrl(doc, 'original');
    }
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
        if (withCredits && state.credits && value && typeof value === 'object' && !Array.isArray(value)) {
          value.credits = { ...state.credits };
        }
        payload = JSON.stringify(value);
        out['Content-Type'] ??= 'application/json';
      }
    }
    res.writeHead(status, out);
    res.end(status === 204 ? undefined : payload);
  }

  const api = {
    async 'upload-url'(body) {
      if (!body.filename || typeof body.file_size !== 'number') {
        return { status: 422, json: { error: 'invalid_request', message: 'filename and file_size are required' } };
      }
      if (state.credits && state.credits.balance <= 0) {
        return { status: 402, json: { error: 'out_of_credits', message: 'You are out of credits. Add credits to continue.' } };
      }
      const doc = {
        id: randomUUID(),
        filename: body.filename,
        fileSize: body.file_size,
        contentType: body.content_type ?? 'application/pdf',
        appVersion: body.app_version ?? null,
        createdAt: new Date().toISOString(),
        bytes: null,
        reading: null,
        confirmed: false,
        step: -1,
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
      if (!doc) return { status: 404, json: { error: 'not_found', message: 'Document not found' } };
      if (body.uploaded !== true || !doc.bytes) {
        return { status: 409, json: { error: 'not_uploaded', message: 'The file has not been uploaded' } };
      }
      if (!doc.confirmed) {
        doc.confirmed = true;
        if (state.credits) {
          const balance = state.credits.balance - 1;
          state.credits = { balance, low: balance <= LOW_CREDITS };
        }
      }
      return { json: { document_id: doc.id, status: 'processing' } };
    },

    async status(body) {
      const ids = Array.isArray(body.ids) ? body.ids : [];
      const data = [];
      for (const id of ids) {
        const doc = state.documents.get(id);
        if (!doc) continue;
        if (doc.confirmed) doc.step++;
        const { out } = await describe(doc);
        data.push(out);
      }
      return { json: { data } };
    },

    async document(_body, [id]) {
      const doc = state.documents.get(decodeURIComponent(id));
      if (!doc) return { status: 404, json: { error: 'not_found', message: 'Document not found' } };
      return { json: await documentRecord(doc) };
    },

    async list(_body, _match, query) {
      const page = Math.max(1, Number(query.get('page')) || 1);
      const all = [...state.documents.values()];
      const perPage = 20;
      const slice = all.slice((page - 1) * perPage, page * perPage);
      return { json: { data: await Promise.all(slice.map(documentRecord)), page, total: all.length } };
    },

    async metadata(body, [id]) {
      const doc = state.documents.get(decodeURIComponent(id));
      if (!doc) return { status: 404, json: { error: 'not_found', message: 'Document not found' } };
      doc.metadata.push({ fields: body.fields, event: body.event });
      return { status: 204 };
    },

    async report(_body, [id]) {
      const doc = state.documents.get(decodeURIComponent(id));
      if (!doc) return { status: 404, json: { error: 'not_found', message: 'Document not found' } };
      const first = doc.reportedAt === null;
      if (first) {
        doc.reportedAt = doc.refundedAt = new Date().toISOString();
        if (state.credits) state.credits = { ...state.credits, balance: state.credits.balance + 1 };
      }
      return { json: { refunded: first } };
    },

    async events() {
      return { status: 204 };
    },

    async portal() {
      return { json: { url: `${origin}/portal/usage` } };
    },
  };

  async function handleApi(req, res, path, query, raw) {
    const route = ROUTES.find(([method, pattern]) => method === req.method && pattern.test(path));
    if (!route) return send(req, res, { status: 404, json: { error: 'not_found', message: 'No such endpoint' } }, true);
    const [, pattern, name] = route;
    const fault = takeFault(name);
    if (fault) return send(req, res, fault, true);
    if (state.token !== null && req.headers.authorization !== `Bearer ${state.token}`) {
      return send(req, res, faultAnswer({ kind: '401' }), true);
    }
    const body = parseJson(raw);
    if (body === undefined) return send(req, res, { status: 400, json: { error: 'invalid_json', message: 'Body is not JSON' } }, true);
    const answer = await api[name](body, path.match(pattern).slice(1), query);
    send(req, res, answer, true);
  }

  function handleUpload(req, res, id, query, raw) {
    const fault = takeFault('upload');
    if (fault) return send(req, res, fault, false);
    const doc = state.documents.get(id);
    const expires = Number(query.get('X-Expires'));
    const signature = query.get('X-Signature') ?? '';
    if (!doc || signature !== sign(id, expires)) return send(req, res, { status: 403, text: 'SignatureDoesNotMatch' });
    if (!(expires * 1000 > Date.now())) return send(req, res, { status: 403, text: 'Request has expired' });
    if ((req.headers['content-type'] ?? '') !== doc.contentType) {
      return send(req, res, { status: 403, text: 'Content-Type does not match the signed one' });
    }
    doc.bytes = raw;
    // Reading the text layer takes a moment; answers that need it wait for it.
    doc.reading = readTextLayer(raw).catch(() => ({ pageCount: null, ocr: { pages: [] } }));
    send(req, res, { status: 200, text: '', headers: { ETag: `"${createHash('md5').update(raw).digest('hex')}"` } });
  }

  function handleDownload(req, res, id, which) {
    const fault = takeFault('download');
    if (fault) return send(req, res, fault, false);
    const doc = state.documents.get(id);
    if (!doc || !doc.bytes) return send(req, res, { status: 404, text: 'Not found' });
    send(req, res, {
      body: doc.bytes,
      headers: { 'Content-Type': 'application/pdf', 'Content-Disposition': `attachment; filename="${which}.pdf"` },
    });
  }

  const control = {
    reset,
    log: () => state.log,
    clearLog: () => void (state.log = []),
    setCredits: (credits) => void (state.credits = credits),
    setToken: (token) => void (state.token = token ?? null),
    /** endpoint: an endpoint name ("status", "upload", "download" ...); times: how many answers. */
    addFault: (endpoint, fault) => {
      if (!state.faults.has(endpoint)) state.faults.set(endpoint, []);
      state.faults.get(endpoint).push({ ...fault, remaining: fault.times ?? 1 });
    },
    /** Steps for one document, for every upload of a file name, or (neither) the default. */
    setScript: (steps, { documentId, filename } = {}) => {
      if (documentId) state.documents.get(documentId).script = steps;
      else if (filename) state.scriptsByFilename.set(filename, steps);
      else state.script = steps;
    },
    setSheet: (filename, fields) => void state.sheets.set(filename, fields),
    documents: () =>
      [...state.documents.values()].map((d) => ({
        id: d.id,
        filename: d.filename,
        appVersion: d.appVersion,
        uploadedBytes: d.bytes ? d.bytes.length : null,
        confirmed: d.confirmed,
        step: d.step,
        metadata: d.metadata,
        reportedAt: d.reportedAt,
      })),
    credits: () => state.credits,
  };

  async function handleControl(req, res, path, raw) {
    const body = parseJson(raw) ?? {};
    const ok = (json = { ok: true }) => send(req, res, { json });
    switch (`${req.method} ${path}`) {
      case 'GET /__control/log':
        return ok(control.log());
      case 'DELETE /__control/log':
        control.clearLog();
        return ok();
      case 'POST /__control/reset':
        reset();
        return ok();
      case 'GET /__control/documents':
        return ok(control.documents());
      case 'GET /__control/credits':
        return ok(control.credits());
      case 'POST /__control/credits':
        control.setCredits(body.balance === undefined ? null : { balance: body.balance, low: Boolean(body.low) });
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
      default:
        return send(req, res, { status: 404, json: { error: 'not_found' } });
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

    const upload = path.match(/^\/uploads\/([^/]+)$/);
    state.log.push({
      time: new Date().toISOString(),
      method: req.method,
      path: path + url.search,
      headers: { ...req.headers },
      body: upload ? null : raw.toString('utf8'),
      bodyLength: raw.length,
    });
    if (path.startsWith('/api/v1/')) return handleApi(req, res, path.slice('/api/v1'.length), url.searchParams, raw);
    if (upload && req.method === 'PUT') return handleUpload(req, res, upload[1], url.searchParams, raw);
    const download = path.match(/^\/files\/([^/]+)\/(processed|original)\.pdf$/);
    if (download && req.method === 'GET') return handleDownload(req, res, download[1], download[2]);
    if (path === '/portal/usage') return send(req, res, { text: '<html><body>Usage</body></html>', headers: { 'Content-Type': 'text/html' } });
    send(req, res, { status: 404, text: 'Not found' });
  }

  const onRequest = (req, res) =>
    handle(req, res).catch((e) => {
      if (!res.headersSent) send(req, res, { status: 500, json: { error: 'double_failure', message: String(e?.stack ?? e) } });
      else res.destroy();
    });
  const server = useHttps
    ? https.createServer({ key: certificate.key, cert: certificate.cert }, onRequest)
    : http.createServer(onRequest);

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 47321, host, resolve);
  });
  const port = server.address().port;
  origin = `${useHttps ? 'https' : 'http'}://${host.includes(':') ? `[${host}]` : host}:${port}`;

  return {
    ...control,
    origin,
    apiBase: `${origin}/api/v1`,
    port,
    /** The certificate (PEM) to trust when started with https. */
    ca: certificate?.cert ?? null,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
