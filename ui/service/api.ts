// The one client of the document-processing service. Every call goes through `fetch`,
// which adds the headers and token, waits out rate limits, captures credits, renews the
// token once on rejection and turns error answers into `ApiException`.
import { CreditsStore } from '../foundation/creditsStore';
import { ApiException } from './apiException';
import { applicationVersion, requestApplicationVersion } from './appVersion';
import { DEFAULT_BASE_URL, isTrustedBaseUrl, resolveBaseUrl } from './baseUrl';
import { MAX_RATE_LIMIT_RETRIES, rateLimitWait } from './rateLimit';
import { loadStoredToken, takeLegacyToken } from './tokenStore';
import {
  toDocumentInfo,
  toDocumentStatuses,
  toUploadTicket,
  type DocumentInfo,
  type DocumentStatus,
  type MetadataEvent,
  type MetadataFields,
  type UploadTicket,
  type UsageEvent,
} from './wireRecords';

export { ApiException, resolveBaseUrl };
export type * from './wireRecords';

const BASE_URL_KEY = 'lunvar_api_base_url';

export interface RequestOptions {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
  keepalive?: boolean;
}

/** Obtains a fresh token after the service rejected the current one; null when it cannot. */
export type ReauthHook = () => Promise<string | null>;

export interface ApiModule {
  api: ApiClient;
  ApiException: typeof ApiException;
  resolveBaseUrl: typeof resolveBaseUrl;
}

function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** How long one attempt of a request may take, answer and body, before it is given up. */
export const REQUEST_TIMEOUT_MS = 30_000;

export const REQUEST_TIMED_OUT = 'The service did not answer in time';

/**
 * One attempt: the answer and its parsed body (204 has none; a 429 that will be retried is
 * discarded unread). A service that does not answer within the time-out fails the attempt,
 * so one hung request cannot hold up its callers, polling among them.
 */
async function send(
  url: string,
  init: RequestInit,
  path: string,
  retryable: boolean,
): Promise<{ response: Response; body: unknown }> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS);
  try {
    const response = await fetch(url, { ...init, signal: controller.signal });
    if (response.status === 429 && retryable) {
      response.body?.cancel().catch(() => {});
      return { response, body: undefined };
    }
    return { response, body: response.status === 204 ? null : await response.json() };
  } catch (err) {
    if (!controller.signal.aborted) throw err;
    console.error(`[service] ${init.method ?? 'GET'} ${path} gave no answer within ${REQUEST_TIMEOUT_MS / 1000} s`);
    throw new Error(REQUEST_TIMED_OUT);
  } finally {
    clearTimeout(timer);
  }
}

function post(body?: object, extra: RequestOptions = {}): RequestOptions {
  return body === undefined ? { method: 'POST', ...extra } : { method: 'POST', body: JSON.stringify(body), ...extra };
}

function documentPath(id: string, rest = ''): string {
  return `/documents/${encodeURIComponent(id)}${rest}`;
}

function isRecord(value: unknown): value is Record<string, any> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export class ApiClient {
  token: string | null = null;
  dataBaseUrl: string | null = null;
  reauth: ReauthHook | null = null;
  reauthing: Promise<string | null> | null = null;

  private readonly defaultBaseUrl: string;
  /** Settles once the token saved by an earlier run has been looked up. */
  private readonly tokenLoaded: Promise<void>;
  private tokenChanged = false;

  constructor(defaultBaseUrl: string = DEFAULT_BASE_URL) {
    this.defaultBaseUrl = defaultBaseUrl;
    this.token = takeLegacyToken();
    this.dataBaseUrl = readStorage(BASE_URL_KEY) || null;
    this.tokenLoaded =
      this.token !== null
        ? Promise.resolve()
        : loadStoredToken().then((stored) => {
            if (stored && !this.tokenChanged) this.token = stored;
          });
  }

  setToken(token: string | null): void {
    this.tokenChanged = true;
    this.token = token;
  }

  setDataBaseUrl(url: string | null): void {
    this.dataBaseUrl = url || null;
    if (url && !isTrustedBaseUrl(url)) {
      console.warn('[service] ignoring an account base URL that is neither https nor loopback:', url);
    }
    try {
      if (url) localStorage.setItem(BASE_URL_KEY, url);
      else localStorage.removeItem(BASE_URL_KEY);
    } catch {
      // Storage may be full or unavailable; the value still holds for this page.
    }
  }

  clearToken(): void {
    this.setToken(null);
    this.setDataBaseUrl(null);
  }

  setReauthHandler(hook: ReauthHook | null): void {
    this.reauth = hook;
  }

  async fetch<T = any>(path: string, options: RequestOptions = {}, resent = false, attempt = 0): Promise<T | null> {
    await this.tokenLoaded;
    // Resolved on every attempt: a re-authentication may have moved the account.
    const url = resolveBaseUrl(path, this.dataBaseUrl, this.defaultBaseUrl) + path;
    const headers = new Headers({ 'Content-Type': 'application/json', Accept: 'application/json' });
    for (const [name, value] of Object.entries(options.headers ?? {})) headers.set(name, value);
    if (this.token) headers.set('Authorization', `Bearer ${this.token}`);

    const retryable = attempt < MAX_RATE_LIMIT_RETRIES;
    const { response, body } = await send(url, { ...options, headers }, path, retryable);

    // The wait itself is not bounded by the time-out: the service asked for it.
    if (response.status === 429 && retryable) {
      await sleep(rateLimitWait(response.headers.get('Retry-After'), attempt));
      return this.fetch<T>(path, options, resent, attempt + 1);
    }

    const record = isRecord(body) ? body : {};

    const credits = record.credits;
    if (isRecord(credits) && typeof credits.balance === 'number') {
      CreditsStore.getState().setCredits({ balance: credits.balance, low: Boolean(credits.low) });
    }

    if (response.status >= 200 && response.status <= 299) return body as T | null;

    const rejected = response.status === 401 || (response.status === 409 && record.error === 'wrong_region');
    if (rejected && this.reauth && !resent) {
      const token = await this.sharedReauth(this.reauth);
      if (token) {
        this.token = token;
        return this.fetch<T>(path, options, true, 0);
      }
    }
    throw new ApiException(
      typeof record.message === 'string' ? record.message : '',
      response.status,
      typeof record.error === 'string' ? record.error : undefined,
    );
  }

  /** Every request rejected while a renewal runs waits for that one. */
  private sharedReauth(hook: ReauthHook): Promise<string | null> {
    if (!this.reauthing) {
      this.reauthing = Promise.resolve()
        .then(hook)
        .finally(() => {
          this.reauthing = null;
        });
    }
    return this.reauthing;
  }

  async requestUploadUrl(filename: string, fileSize: number, contentType: string): Promise<UploadTicket> {
    const body = await this.fetch(
      '/documents/upload-url',
      post({ filename, file_size: fileSize, content_type: contentType, app_version: applicationVersion() }),
    );
    return toUploadTicket(body);
  }

  confirmUpload(documentId: string, uploaded: boolean): Promise<unknown> {
    return this.fetch('/documents/confirm', post({ document_id: documentId, uploaded }));
  }

  async getDocument(documentId: string): Promise<DocumentInfo> {
    return toDocumentInfo(await this.fetch(documentPath(documentId), { method: 'GET' }));
  }

  async getDocumentStatuses(documentIds: string[]): Promise<DocumentStatus[]> {
    return toDocumentStatuses(await this.fetch('/documents/status', post({ ids: documentIds })));
  }

  async submitMetadata(documentId: string, fields: MetadataFields, event: MetadataEvent): Promise<void> {
    await this.fetch(documentPath(documentId, '/metadata'), post({ fields, event }));
  }

  async reportDocument(documentId: string): Promise<{ refunded: boolean }> {
    const body = await this.fetch(documentPath(documentId, '/report'), post());
    return { refunded: isRecord(body) && Boolean(body.refunded) };
  }

  /** Keepalive lets the request finish while the page is hidden or closed. */
  async postEvents(events: UsageEvent[]): Promise<void> {
    await this.fetch('/events', post({ events }, { keepalive: true }));
  }

  /** The address of the user's usage page, or null when the answer has none. */
  async portalLink(): Promise<string | null> {
    const body = await this.fetch('/portal/link', post());
    return isRecord(body) && typeof body.url === 'string' ? body.url : null;
  }
}

export const api = new ApiClient();

requestApplicationVersion();
