// Encodes file bytes for the bridge off the interface's thread.
import { toBase64 } from './base64';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<{ id: number; bytes: Uint8Array }>) => void) | null;
  postMessage(message: { id: number; text?: string; error?: string }): void;
};

scope.onmessage = ({ data: { id, bytes } }) => {
  try {
    scope.postMessage({ id, text: toBase64(bytes) });
  } catch (err) {
    scope.postMessage({ id, error: err instanceof Error ? err.message : String(err) });
  }
};
