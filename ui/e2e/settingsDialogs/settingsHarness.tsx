// Mounts the settings dialog and the Data Rules rail, wired to the real file store in
// browser mode (in-memory database, settings in local storage) as the workspace wires
// them, beside a plain list of every file's rendered name; `window.harness` drives it.
import { Button, FluentProvider } from '@fluentui/react-components';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { registerBrowserFile } from '../../foundation/hostBridge';
import { LIGHT_THEME } from '../../foundation/themes';
import { effectiveMetadata } from '../../naming';
import { useFileStore, type FileEntry } from '../../pipeline';
import { DataRulesPanel } from '../../dialogs/DataRulesPanel';
import { SettingsDialog } from '../../dialogs/SettingsDialog';
import type { SettingsTab } from '../../dialogs/settingsDraft';

const log = { grows: [] as number[], closes: 0 };
// While held, storing the output folder waits until the test lets it go on.
let folderGate: Promise<void> | null = null;
let openFolderGate = () => {};
let openSettings: (tab: SettingsTab | null) => void = () => {};
let showRail: (open: boolean) => void = () => {};
let setRailHeight: (px: number) => void = () => {};

const startingName = (f: FileEntry) => f.original_filename ?? f.filename;

function Names() {
  const files = useFileStore((s) => s.files);
  // Subscribed so the names follow the naming settings.
  useFileStore((s) => `${s.filenameTemplate}|${s.prefixWidth}|${s.prefixStart}`);
  const render = useFileStore((s) => s.getRenderedFilename);
  // The first rows only, as a virtualised table would paint them.
  return (
    <ol data-names="">
      {files.slice(0, 40).map((f, i) => (
        <li key={f.id} data-name={f.id}>
          {render(i, effectiveMetadata(f), startingName(f))}
        </li>
      ))}
    </ol>
  );
}

function Harness() {
  const [tab, setTab] = useState<SettingsTab | null>(null);
  const [rail, setRail] = useState(false);
  const [height, setHeight] = useState(360);
  openSettings = setTab;
  showRail = setRail;
  setRailHeight = setHeight;
  const s = useFileStore();
  const first = s.files[0];
  return (
    <FluentProvider theme={LIGHT_THEME} style={{ height: '100%' }}>
      <div style={{ display: 'flex', gap: 8, padding: 10 }}>
        <div style={{ flex: 1 }}>
          <Button onClick={() => setTab('format')}>Open settings</Button>
          <Names />
        </div>
        {rail && (
          <div data-rail="" style={{ width: 300, height, flexShrink: 0, border: '1px solid #ccc' }}>
            <DataRulesPanel
              onClose={() => {
                log.closes++;
                useFileStore.getState().revertDraftRules();
                setRail(false);
              }}
              onGrow={(extra) => {
                log.grows.push(extra);
                setHeight((h) => h + extra);
              }}
            />
          </div>
        )}
      </div>
      <SettingsDialog
        open={tab !== null}
        defaultTab={tab ?? 'format'}
        onClose={() => setTab(null)}
        filenameTemplate={s.filenameTemplate}
        prefixWidth={s.prefixWidth}
        prefixStart={s.prefixStart}
        outputDirectory={s.outputDirectory}
        autoRename={s.autoRename}
        autoExport={s.autoExport}
        autoAccept={s.autoAccept}
        sampleMetadata={first ? first.effective : null}
        sampleOriginal={first ? startingName(first) : null}
        onTemplateChange={s.setFilenameTemplate}
        onPrefixWidthChange={s.setPrefixWidth}
        onPrefixStartChange={s.setPrefixStart}
        onOutputDirectoryChange={async (folder) => {
          await folderGate;
          return s.setOutputDirectory(folder);
        }}
        onAutoRenameChange={s.setAutoRename}
        onAutoExportChange={s.setAutoExport}
        onAutoAcceptChange={s.setAutoAccept}
      />
    </FluentProvider>
  );
}

interface SheetSeed {
  name: string;
  sheet_number?: string;
  sheet_title?: string;
  pinned?: string[];
}

const harness = {
  log,
  ready: false,
  openSettings: (tab: SettingsTab | null) => openSettings(tab),
  showRail: (open: boolean) => showRail(open),
  setRailHeight: (px: number) => setRailHeight(px),
  state: () => {
    const { files, filenameTemplate, prefixStart, prefixWidth, dataRules, draftRules, autoRename, autoExport, outputDirectory } =
      useFileStore.getState();
    return {
      files: files.map((f) => ({ id: f.id, metadata: f.metadata, effective: f.effective })),
      filenameTemplate,
      prefixStart,
      prefixWidth,
      dataRules,
      draftRules,
      autoRename,
      autoExport,
      outputDirectory,
    };
  },
  /** Adds files through the store as the workspace does, then fills their fields. */
  async addSheets(sheets: SheetSeed[]) {
    const store = useFileStore.getState();
    const added = await store.addFileEntries(
      sheets.map((s) => ({ name: s.name, localPath: registerBrowserFile(new File(['%PDF-1.4'], s.name), s.name) })),
    );
    for (const [i, file] of added.entries()) {
      const seed = sheets[i];
      if (seed.sheet_number !== undefined) await store.setFileMetadataField(file.id, 'sheet_number', seed.sheet_number);
      if (seed.sheet_title !== undefined) await store.setFileMetadataField(file.id, 'sheet_title', seed.sheet_title);
      for (const key of seed.pinned ?? []) await store.toggleFieldPin(file.id, key);
    }
    return added.map((f) => f.id);
  },
  /** Many files at once, straight into memory: for the timing of a keystroke, not the database. */
  fillMemory(count: number) {
    const template = useFileStore.getState().files[0];
    const many = Array.from({ length: count }, (_, i) => {
      const metadata = { sheet_number: `a${100 + i}`, sheet_title: `floor plan level ${i}` };
      return { ...template, id: `mem-${i}`, filename: `scan${i}.pdf`, metadata, effective: metadata, pinned_fields: [] };
    });
    useFileStore.setState({ files: many });
  },
  setStore: (patch: Record<string, unknown>) => useFileStore.setState(patch),
  holdFolderStore() {
    folderGate = new Promise((resolve) => (openFolderGate = resolve));
  },
  releaseFolderStore() {
    folderGate = null;
    openFolderGate();
  },
};
(window as unknown as { harness: typeof harness }).harness = harness;

createRoot(document.getElementById('root')!).render(<Harness />);
void useFileStore
  .getState()
  .initialize()
  .then(() => {
    harness.ready = true;
  });
