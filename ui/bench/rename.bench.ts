// Run with: FS_CALL_HOST=<build>/bench/fs_call_host npx vitest bench --run bench/rename.bench.ts
// (the host piece is the bench/ target fs_call_host; without FS_CALL_HOST the newest
// build-*/bench/fs_call_host is taken).
//
// One iteration renames 1,000 files in a real temporary folder: once with renameSourceFiles
// over the shell's file-system service (existence test and no-replace rename per file, every
// call through the app's dispatch and permission check), once with a shell loop of `mv` over
// the same names. Each iteration moves the files to the other of two name sets.
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, statSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll, bench, describe } from 'vitest';
import { renameSourceFiles, type RenameFileOps } from '../output/renameSourceFiles';
import { sessionFile } from '../output/testFiles';
import type { SessionFile } from '../store/sessionFiles';

const COUNT = 1000;
const TEMPLATES = ['{original}', '{prefix} {sheet_number}'];

function hostPath(): string {
  if (process.env.FS_CALL_HOST) return process.env.FS_CALL_HOST;
  const root = resolve(__dirname, '../..');
  const found = readdirSync(root)
    .filter((d) => d.startsWith('build-'))
    .map((d) => join(root, d, 'bench/fs_call_host'))
    .filter((p) => existsSync(p))
    .sort((a, b) => statSync(b).mtimeMs - statSync(a).mtimeMs);
  if (!found.length) throw new Error('build the fs_call_host target or set FS_CALL_HOST');
  return found[0];
}

/** The bridge's shape over the host piece's pipe: answers are matched to calls by id. */
function hostClient(child: ChildProcess) {
  let nextId = 1;
  const waiting = new Map<number, { resolve(v: unknown): void; reject(e: unknown): void }>();
  createInterface({ input: child.stdout! }).on('line', (line) => {
    const answer = JSON.parse(line) as { id: number; ok?: unknown; err?: unknown };
    const call = waiting.get(answer.id);
    waiting.delete(answer.id);
    if ('err' in answer) call?.reject(answer.err);
    else call?.resolve(answer.ok);
  });
  const invoke = (cmd: string, args: Record<string, unknown>) =>
    new Promise<unknown>((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, { resolve, reject });
      child.stdin!.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  const ops: RenameFileOps = {
    exists: (path) => invoke('plugin:fs|exists', { path }) as Promise<boolean>,
    rename: (oldPath, newPath) => invoke('plugin:fs|rename', { oldPath, newPath }).then(() => undefined),
  };
  return ops;
}

let folder = '';
let child: ChildProcess;
let ops: RenameFileOps;
let files: SessionFile[] = [];
// Which template's names the files carry now.
let current = 0;

function namesFor(template: number): string[] {
  return files.map((f, i) => (template === 0 ? f.original_filename! : `${String(i + 1).padStart(4, '0')} S-${i + 1}.pdf`));
}

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'lunvar-rename-'));
  files = Array.from({ length: COUNT }, (_, i) => {
    const name = `scan_${i + 1}.pdf`;
    writeFileSync(join(folder, name), '%PDF-1.7\n');
    return sessionFile(`f${i}`, {
      local_path: join(folder, name),
      filename: name,
      original_filename: name,
      metadata: { sheet_number: `S-${i + 1}` },
    });
  });
  child = spawn(hostPath(), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  ops = hostClient(child);
});

afterAll(() => {
  child?.stdin?.end();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const options = { time: 0, iterations: 10, warmupTime: 0, warmupIterations: 1 };

describe(`rename ${COUNT} files in a real folder`, () => {
  bench(
    'renameSourceFiles through the file-system service',
    async () => {
      const next = 1 - current;
      const results = await renameSourceFiles(files, files, TEMPLATES[next], 4, 1, undefined, ops);
      const failed = results.find((r) => r.outcome !== 'renamed');
      if (failed) throw new Error(`${failed.fileId}: ${failed.outcome} ${failed.error ?? ''}`);
      files = files.map((f, i) => ({ ...f, local_path: results[i].newPath, filename: results[i].filename }));
      current = next;
    },
    options,
  );

  bench(
    'shell loop of mv over the same names',
    () => {
      const next = 1 - current;
      const from = namesFor(current);
      const to = namesFor(next);
      const pairs = join(tmpdir(), `lunvar-rename-pairs-${process.pid}`);
      writeFileSync(pairs, from.map((name, i) => `${name}|${to[i]}\n`).join(''));
      execFileSync('sh', ['-c', 'cd "$1" && while IFS="|" read -r from to; do mv -n -- "$from" "$to"; done < "$2"', 'sh', folder, pairs]);
      rmSync(pairs);
      files = files.map((f, i) => ({ ...f, local_path: join(folder, to[i]), filename: to[i] }));
      current = next;
    },
    options,
  );
});
