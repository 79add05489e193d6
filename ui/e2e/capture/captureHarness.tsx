// Mounts the capture panel alone in a page, with its file, the store's answers and the time a
// move takes to render under the test's control through `window.harness`.
import { FluentProvider } from '@fluentui/react-components';
import { memo, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { LIGHT_THEME } from '../../foundation/themes';
import type { SheetFields } from '../../naming';
import { CapturePanel } from '../../preview/CapturePanel';
import type { CapturePanelHandle } from '../../preview/capturePanelHandle';

interface ShownFile {
  fileId: string;
  metadata: SheetFields;
  autoFields: string[];
}

const log = {
  commits: [] as Array<[string, string, string]>,
  armed: [] as Array<string | null>,
};
// While holding, commits wait for `release`, as a slow store would.
let holding = false;
let held: Array<() => void> = [];
const onFieldChanged = (fileId: string, key: string, value: string) => {
  log.commits.push([fileId, key, value]);
  if (!holding) return;
  return new Promise<void>((resolve) => held.push(resolve));
};
const onArmedChange = (key: string | null) => log.armed.push(key);
const nothing = () => {};

/** Takes `ms` to render whenever the file changes: a large sheet's move on a slow machine. */
const SlowMove = memo(function SlowMove({ ms }: { fileId: string; ms: number }) {
  const until = performance.now() + ms;
  while (performance.now() < until) {
    // busy, as rendering is
  }
  return null;
});

let setShown: (file: ShownFile) => void = () => {};
let setRenderDelay: (ms: number) => void = () => {};
let handle: () => CapturePanelHandle | null = () => null;

function Harness() {
  const [file, setFile] = useState<ShownFile>({ fileId: 'A', metadata: {}, autoFields: [] });
  const [renderMs, setRenderMs] = useState(0);
  const ref = useRef<CapturePanelHandle>(null);
  setShown = setFile;
  setRenderDelay = setRenderMs;
  handle = () => ref.current;
  return (
    <FluentProvider theme={LIGHT_THEME} style={{ height: '100%' }}>
      <SlowMove fileId={file.fileId} ms={renderMs} />
      <div style={{ width: 360, height: 600 }}>
        <CapturePanel
          ref={ref}
          fileId={file.fileId}
          filename={`${file.fileId}.pdf`}
          metadata={file.metadata}
          autoFields={file.autoFields}
          pinnedFields={[]}
          ruledFields={[]}
          onTogglePin={nothing}
          filenamePreview=""
          hasNext
          onFieldChanged={onFieldChanged}
          onAdvance={nothing}
          onClearAll={nothing}
          onConfirm={nothing}
          onArmedChange={onArmedChange}
          captureReady
        />
      </div>
    </FluentProvider>
  );
}

let current: ShownFile = { fileId: 'A', metadata: {}, autoFields: [] };
const harness = {
  log,
  handle: () => handle(),
  show(file: ShownFile) {
    current = file;
    setShown(file);
  },
  /** The store's copy of the shown file arrives. */
  stored(metadata: SheetFields) {
    current = { ...current, metadata };
    setShown(current);
  },
  /** As the workspace moves on with capture armed: the next file, and the re-arm 60 ms later. */
  move(file: ShownFile) {
    harness.show(file);
    setTimeout(() => handle()?.armField('sheet_number', file.fileId), 60);
  },
  renderDelay: (ms: number) => setRenderDelay(ms),
  hold(on: boolean) {
    holding = on;
  },
  release() {
    for (const resolve of held) resolve();
    held = [];
  },
};
(window as unknown as { harness: typeof harness }).harness = harness;

createRoot(document.getElementById('root')!).render(<Harness />);
