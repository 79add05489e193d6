// What the service fixes about each request body: exactly these keys, in this order, each
// of its type. A body that breaks a rule is refused with a message naming the rule.

const isText = (v) => typeof v === 'string' && v !== '';
const isRecord = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const FIELD_KEYS = ['sheet_number', 'sheet_title'];
const TIMESTAMP = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;

const isEvent = (e) =>
  isRecord(e) &&
  Object.keys(e).join() === 'type,payload,occurred_at' &&
  isText(e.type) &&
  isRecord(e.payload) &&
  typeof e.occurred_at === 'string' &&
  TIMESTAMP.test(e.occurred_at);

const isFields = (f) =>
  isRecord(f) &&
  Object.keys(f).length > 0 &&
  Object.entries(f).every(([k, v]) => FIELD_KEYS.includes(k) && (v === null || typeof v === 'string'));

/** Endpoint name to [key, what it must be, test] in the order the body lists them. */
export const BODY_RULES = {
  'upload-url': [
    ['filename', 'non-empty text', isText],
    ['file_size', 'a non-negative whole number', (v) => Number.isSafeInteger(v) && v >= 0],
    ['content_type', 'non-empty text', isText],
    ['app_version', 'text or null', (v) => v === null || typeof v === 'string'],
  ],
  confirm: [
    ['document_id', 'non-empty text', isText],
    ['uploaded', 'a boolean', (v) => typeof v === 'boolean'],
  ],
  status: [['ids', 'a list of texts', (v) => Array.isArray(v) && v.every((id) => typeof id === 'string')]],
  metadata: [
    ['fields', 'a record of sheet_number and/or sheet_title, each text or null', isFields],
    ['event', '"confirmed" or "corrected"', (v) => v === 'confirmed' || v === 'corrected'],
  ],
  events: [['events', 'a list of {type, payload, occurred_at} with an ISO time', (v) => Array.isArray(v) && v.every(isEvent)]],
};

/** Endpoints that take no request body at all. */
export const NO_BODY = new Set(['document', 'list', 'report', 'portal']);

/**
 * Why the raw body of a request to `endpoint` is refused, or null when it passes. `parsed`
 * holds the JSON value once the body has been read as JSON.
 */
export function bodyProblem(endpoint, raw, parsed) {
  if (NO_BODY.has(endpoint)) return raw.length === 0 ? null : 'This request takes no body';
  const rules = BODY_RULES[endpoint];
  if (raw.length === 0) return 'A JSON body is required';
  if (parsed.error) return 'The body is not JSON';
  const body = parsed.value;
  if (!isRecord(body)) return 'The body must be a JSON object';
  const expected = rules.map(([key]) => key);
  if (Object.keys(body).join() !== expected.join()) {
    return `The body must hold exactly ${expected.join(', ')}, in that order`;
  }
  for (const [key, what, test] of rules) if (!test(body[key])) return `${key} must be ${what}`;
  if (endpoint === 'metadata') {
    const keys = Object.keys(body.fields).sort().join();
    if (body.event === 'confirmed' && keys !== FIELD_KEYS.join()) return 'A confirmation carries both fields';
    if (body.event === 'corrected' && Object.keys(body.fields).length !== 1) return 'A correction carries one field';
  }
  return null;
}

/** Why the headers of an API request are refused ([status, message]), or null. */
export function headerProblem(headers) {
  const type = (headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
  if (type !== 'application/json') return [415, 'Content-Type must be application/json'];
  const accept = (headers.accept ?? '').toLowerCase();
  if (!accept.split(',').some((t) => t.split(';')[0].trim() === 'application/json')) {
    return [406, 'Accept must name application/json'];
  }
  return null;
}
