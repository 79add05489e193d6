// The host's signed self-updater: check, download, install. Download progress arrives as
// host events while the download call is open.
import { invoke, listen, type Unlisten } from '../bridge';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

interface UpdateRecord {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
  notes?: string | null;
}

export class Update {
  readonly rid: number;
  readonly version: string;
  readonly currentVersion: string;
  readonly date: string | null;
  readonly body: string | null;

  constructor(record: UpdateRecord) {
    this.rid = record.rid;
    this.version = record.version;
    this.currentVersion = record.currentVersion;
    this.date = record.date ?? null;
    this.body = record.body ?? record.notes ?? null;
  }

  download(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    return withProgress(onEvent, () => invoke('plugin:updater|download', { rid: this.rid }));
  }

  install(): Promise<void> {
    return invoke('plugin:updater|install', { rid: this.rid }).then(() => undefined);
  }

  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    return withProgress(onEvent, () =>
      invoke('plugin:updater|download_and_install', { rid: this.rid }),
    );
  }
}

/** null when the running version is the newest. */
export async function check(): Promise<Update | null> {
  const record = await invoke<UpdateRecord | null>('plugin:updater|check', {});
  return record ? new Update(record) : null;
}

async function withProgress(
  onEvent: ((event: DownloadEvent) => void) | undefined,
  run: () => Promise<unknown>,
): Promise<void> {
  if (!onEvent) {
    await run();
    return;
  }
  let started = false;
  const stops: Unlisten[] = [];
  try {
    stops.push(
      await listen<{ chunkLength?: number; contentLength?: number | null } | null>(
        'weft://updater-progress',
        ({ payload }) => {
          if (!started) {
            started = true;
            onEvent({ event: 'Started', data: { contentLength: payload?.contentLength ?? null } });
          }
          onEvent({ event: 'Progress', data: { chunkLength: payload?.chunkLength ?? 0 } });
        },
      ),
    );
    stops.push(await listen('weft://updater-finished', () => onEvent({ event: 'Finished' })));
    await run();
  } finally {
    stops.forEach((stop) => stop());
  }
}
