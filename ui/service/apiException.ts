/**
 * A service answer with an error status. `message` is the service's own text, passed on
 * unchanged because callers show it and search it ("out of credits").
 */
export class ApiException extends Error {
  readonly status: number;
  readonly code?: string;

  constructor(message: string, status: number, code?: string) {
    super(message);
    this.name = 'ApiException';
    this.status = status;
    if (code !== undefined) this.code = code;
  }
}
