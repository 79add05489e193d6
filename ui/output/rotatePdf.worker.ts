// The PDF editing off the interface's thread: parsing and saving a large drawing takes seconds.
import { rotateDocument } from './rotateDocument';
import type { RotationJob, RotationReply } from './rotationWorker';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<RotationJob>) => void) | null;
  postMessage(message: RotationReply, transfer?: Transferable[]): void;
};

scope.onmessage = async ({ data: { id, bytes, turn } }) => {
  try {
    const turned = await rotateDocument(bytes, turn);
    scope.postMessage({ id, bytes: turned }, [turned.buffer]);
  } catch (err) {
    scope.postMessage({ id, error: err instanceof Error ? err.message : String(err) });
  }
};
