// Mounts the preview pane alone in a page (a browser's, or the test program's window), with its document, the service and the
// snap setting under the test's control through `window.harness`.
import { FluentProvider } from '@fluentui/react-components';
import { useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { LIGHT_THEME } from '../../foundation/themes';
import { useFileStore } from '../../pipeline';
import { PreviewPane } from '../../preview/PreviewPane';
import type { PreviewDocument, PreviewPaneHandle } from '../../preview/previewTypes';
import { ViewMemory } from '../../preview/viewMemory';
import { api } from '../../service/api';
import type { DocumentInfo } from '../../service/wireRecords';

const log = {
  rotations: [] as number[],
  /** Each turn with the file it was reported for. */
  turns: [] as Array<[number, string]>,
  lineClicks: [] as Array<[string, string]>,
  errors: [] as Array<[string, string]>,
  serviceCalls: [] as string[],
  contextMenus: [] as Array<[number, number]>,
  consoleErrors: [] as string[],
};
let service: Record<string, Partial<DocumentInfo>> = {};
const realGetDocument = api.getDocument.bind(api);
api.getDocument = async (id: string) => {
  log.serviceCalls.push(id);
  const info = service[id];
  if (!info) throw new Error('Document not found');
  return info as DocumentInfo;
};

const onLineClick = (line: { content: string }, fileId: string) => log.lineClicks.push([line.content, fileId]);
const onError = (title: string, body: string) => log.errors.push([title, body]);
const onRotationChange = (rotation: number, fileId: string) => {
  log.rotations.push(rotation);
  log.turns.push([rotation, fileId]);
};
const onContextMenu = (x: number, y: number) => log.contextMenus.push([x, y]);

let setDocument: (doc: PreviewDocument | null) => void = () => {};
let setCapture: (on: boolean) => void = () => {};
let handle: () => PreviewPaneHandle | null = () => null;

function Harness() {
  const [doc, setDoc] = useState<PreviewDocument | null>(null);
  const [captureActive, setCaptureActive] = useState(false);
  const ref = useRef<PreviewPaneHandle>(null);
  setDocument = setDoc;
  setCapture = setCaptureActive;
  handle = () => ref.current;
  return (
    <FluentProvider theme={LIGHT_THEME} style={{ height: '100%' }}>
      <div style={{ width: 900, height: 640, display: 'flex' }} data-harness="">
        <PreviewPane
          ref={ref}
          document={doc}
          captureActive={captureActive}
          onLineClick={onLineClick}
          onError={onError}
          onRotationChange={onRotationChange}
          onContextMenu={onContextMenu}
        />
      </div>
    </FluentProvider>
  );
}

const harness = {
  log,
  setDocument: (doc: PreviewDocument | null) => setDocument(doc),
  setCapture: (on: boolean) => setCapture(on),
  handle: () => handle(),
  setService: (records: Record<string, Partial<DocumentInfo>>) => {
    service = records;
  },
  setPin: (on: boolean) => useFileStore.setState({ pinLowerRight: on }),
  pin: () => useFileStore.getState().pinLowerRight,
  memory: () => ViewMemory.get(),
  resetMemory: () => ViewMemory.reset(),
  realService: () => {
    api.getDocument = realGetDocument;
  },
};
(window as unknown as { harness: typeof harness }).harness = harness;

createRoot(document.getElementById('root')!).render(<Harness />);

// Inside the test program the query names what to do.
const query = new URLSearchParams(location.search);
if (query.get('scenario')) {
  void import('./hostScenarios').then(({ runHostScenario }) =>
    requestAnimationFrame(() => runHostScenario(harness, query)),
  );
}
