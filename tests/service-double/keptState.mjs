// The double's documents, credits and reports kept in a folder across runs, as the service
// keeps them: state.json, always written whole to a temporary file and renamed over the old
// one, and each document's uploaded bytes in files/ beside it (written once, the same way).
import { closeSync, existsSync, fsyncSync, mkdirSync, openSync, readFileSync, renameSync, rmSync, writeSync } from 'node:fs';
import { join } from 'node:path';

const STATE_FILE = 'state.json';
const VERSION = 1;
// Uploaded bytes and what is made from them are not part of the record.
const NOT_KEPT = new Set(['bytes', 'reading', 'processed']);
const ID = /^[0-9a-f-]{36}$/;

function writeAtomically(file, data) {
  const temporary = `${file}.${process.pid}.tmp`;
  const fd = openSync(temporary, 'w', 0o600);
  try {
    writeSync(fd, data);
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
  renameSync(temporary, file);
}

/**
 * A kept state in `dir` (made when missing). `load()` answers null for a fresh folder, or
 * { signingKey, credits, documents } with each document's bytes read back; a state that
 * cannot be read is an error naming the folder, never silently replaced.
 */
export function keptState(dir) {
  const file = join(dir, STATE_FILE);
  const files = join(dir, 'files');
  mkdirSync(files, { recursive: true });
  const bytesFile = (id) => {
    if (!ID.test(id)) throw new Error(`kept state in ${dir}: a document id that is not one (${id})`);
    return join(files, `${id}.pdf`);
  };

  return {
    dir,
    load() {
      if (!existsSync(file)) return null;
      let kept;
      try {
        kept = JSON.parse(readFileSync(file, 'utf8'));
        if (kept.version !== VERSION || !Array.isArray(kept.documents)) throw new Error('not a state of this double');
      } catch (e) {
        throw new Error(`the kept state ${file} cannot be read (${e.message}); delete ${dir} for a fresh state`);
      }
      const documents = kept.documents.map((doc) => {
        const { hasBytes, ...record } = doc;
        return { ...record, bytes: hasBytes ? readFileSync(bytesFile(doc.id)) : null, reading: null, processed: null };
      });
      return { signingKey: Buffer.from(kept.signingKey, 'hex'), credits: kept.credits ?? null, documents };
    },
    /** The whole record, after every change. */
    save({ signingKey, credits, documents }) {
      const records = documents.map((doc) => {
        const record = Object.fromEntries(Object.entries(doc).filter(([key]) => !NOT_KEPT.has(key)));
        return { ...record, hasBytes: doc.bytes !== null };
      });
      writeAtomically(file, JSON.stringify({ version: VERSION, signingKey: signingKey.toString('hex'), credits, documents: records }));
    },
    saveBytes(id, bytes) {
      writeAtomically(bytesFile(id), bytes);
    },
    /** Forgets everything (the double's reset). */
    clear() {
      rmSync(files, { recursive: true, force: true });
      mkdirSync(files, { recursive: true });
    },
  };
}
