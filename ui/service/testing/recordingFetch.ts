// A stand-in for the global fetch that records every request and answers from a script.
import { vi } from 'vitest';

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Headers;
  /** The body exactly as sent, so key order can be checked on the text. */
  body: string | undefined;
  keepalive: boolean | undefined;
  at: number;
}

export interface Answer {
  status?: number;
  json?: unknown;
  text?: string;
  headers?: Record<string, string>;
}

export type Responder = (request: RecordedRequest) => Answer | Promise<Answer> | Error;

export function respond({ status = 200, json, text, headers = {} }: Answer): Response {
  const body = status === 204 ? null : text !== undefined ? text : json === undefined ? '' : JSON.stringify(json);
  return new Response(body, { status, headers });
}

/**
 * Installs the stub. Answers are taken in order; the last one repeats. A function answer
 * sees the request; an Error answer makes the transport fail.
 */
export function recordingFetch(...answers: Array<Answer | Responder | Error>) {
  const requests: RecordedRequest[] = [];
  const stub = vi.fn(async (url: string, init: RequestInit = {}) => {
    const request: RecordedRequest = {
      url: String(url),
      method: init.method ?? 'GET',
      headers: new Headers(init.headers),
      body: init.body as string | undefined,
      keepalive: init.keepalive,
      at: Date.now(),
    };
    requests.push(request);
    const next = answers[Math.min(requests.length - 1, answers.length - 1)];
    const answer = typeof next === 'function' ? await next(request) : next;
    if (answer instanceof Error) throw answer;
    return respond(answer);
  });
  vi.stubGlobal('fetch', stub);
  return { requests, stub };
}
