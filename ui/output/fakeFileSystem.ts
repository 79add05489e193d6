// An in-memory file system for tests of the rename and the export. It behaves as the host's
// file-system service does: a rename never replaces another file, a write replaces one. With
// `caseSensitive: false` it matches names as a case-insensitive file system does: "A.pdf" and
// "a.pdf" are one file, and a rename between them only changes the stored case.
import type { ExportFileOps } from './exportToFolder';

export interface FakeFileSystemOptions {
  caseSensitive: boolean;
  files?: Record<string, string | Uint8Array>;
  folders?: string[];
}

export interface FakeFileSystem extends Omit<ExportFileOps, 'download' | 'readDir'> {
  readDir(folder: string): Promise<string[]>;
  /** The stored paths, in their stored letter case, sorted. */
  paths(): string[];
  /** A file's content as text, or undefined when there is none. */
  read(path: string): string | undefined;
  bytes(path: string): Uint8Array | undefined;
  calls: Array<{ op: string; args: string[] }>;
  /** Makes the next calls of an operation on a path reject with the message. */
  failOn(op: 'rename' | 'exists' | 'readDir' | 'mkdir' | 'writeFile', path: string, message: string): void;
}

function parentOf(path: string): string {
  const at = path.lastIndexOf('/');
  return at <= 0 ? '/' : path.slice(0, at);
}

export function createFakeFileSystem({ caseSensitive, files = {}, folders = [] }: FakeFileSystemOptions): FakeFileSystem {
  const key = (path: string) => (caseSensitive ? path : path.toLowerCase());
  const stored = new Map<string, { path: string; bytes: Uint8Array }>();
  const dirs = new Set<string>(['/']);
  const failures = new Map<string, string>();
  const calls: FakeFileSystem['calls'] = [];

  const addDirs = (path: string) => {
    for (let p = path; p !== '/' && p !== ''; p = parentOf(p)) dirs.add(key(p.replace(/\/+$/, '')));
  };
  const isDir = (path: string) => dirs.has(key(path.replace(/\/+$/, '') || '/'));
  const put = (path: string, bytes: Uint8Array) => {
    stored.set(key(path), { path, bytes });
    addDirs(parentOf(path));
  };
  const check = (op: string, ...args: string[]) => {
    calls.push({ op, args });
    for (const path of args) {
      const message = failures.get(`${op}:${key(path)}`);
      if (message !== undefined) throw new Error(message);
    }
  };

  for (const [path, content] of Object.entries(files)) {
    put(path, typeof content === 'string' ? new TextEncoder().encode(content) : content);
  }
  for (const folder of folders) addDirs(folder);

  return {
    calls,
    async exists(path) {
      check('exists', path);
      return stored.has(key(path)) || isDir(path);
    },
    async rename(from, to) {
      check('rename', from, to);
      const file = stored.get(key(from));
      if (!file) throw new Error('No such file or directory (os error 2)');
      if (key(from) !== key(to) && (stored.has(key(to)) || isDir(to))) throw new Error('File exists (os error 17)');
      if (!isDir(parentOf(to))) throw new Error('No such file or directory (os error 2)');
      stored.delete(key(from));
      put(to, file.bytes);
    },
    async readDir(folder) {
      check('readDir', folder);
      if (!isDir(folder)) throw new Error('No such file or directory (os error 2)');
      const parent = key(folder.replace(/\/+$/, '') || '/');
      const names = [...stored.values()].filter((f) => key(parentOf(f.path)) === parent);
      return names.map((f) => f.path.slice(f.path.lastIndexOf('/') + 1));
    },
    async ensureDir(path) {
      check('mkdir', path);
      if (stored.has(key(path))) throw new Error('File exists (os error 17)');
      addDirs(path);
    },
    async writeFile(path, bytes) {
      check('writeFile', path);
      if (!isDir(parentOf(path))) throw new Error('No such file or directory (os error 2)');
      if (isDir(path)) throw new Error('Is a directory (os error 21)');
      // A write keeps the name the file already has, as a case-insensitive system does.
      put(stored.get(key(path))?.path ?? path, bytes);
    },
    paths: () => [...stored.values()].map((f) => f.path).sort(),
    read(path) {
      const file = stored.get(key(path));
      return file && new TextDecoder().decode(file.bytes);
    },
    bytes: (path) => stored.get(key(path))?.bytes,
    failOn(op, path, message) {
      failures.set(`${op}:${key(path)}`, message);
    },
  };
}
