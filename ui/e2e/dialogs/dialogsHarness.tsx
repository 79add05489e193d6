// Mounts each small dialog alone in a page, with buttons that open them; the test drives them
// through `window.harness` and the page (browser mode, the service stubbed).
import { Button, FluentProvider } from '@fluentui/react-components';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { useCreditsStore } from '../../foundation/creditsStore';
import type { KeyBinding } from '../../foundation/keyBindings';
import { useThemeStore } from '../../foundation/themeStore';
import { DARK_THEME, LIGHT_THEME } from '../../foundation/themes';
import { FileStore } from '../../pipeline';
import { api } from '../../service/api';
import type { ReleaseNote } from '../../service/releases';
import type { SessionFile } from '../../store/sessionFiles';
import { useAccountStore } from '../../dialogs/account';
import { AccountDialog } from '../../dialogs/AccountDialog';
import { FileInfoDialog } from '../../dialogs/FileInfoDialog';
import { anyDialogOpen } from '../../dialogs/openDialogs';
import { ReportDialog } from '../../dialogs/ReportDialog';
import { ShortcutsDialog } from '../../dialogs/ShortcutsDialog';
import { sessionFile, TEST_RELEASE } from '../../dialogs/testFiles';
import { WhatsNewDialog } from '../../dialogs/WhatsNewDialog';

type Name = 'file-info' | 'report' | 'account' | 'whats-new' | 'shortcuts';
const NAMES: Name[] = ['file-info', 'report', 'account', 'whats-new', 'shortcuts'];

const log = { closes: [] as Name[], reports: [] as string[] };

const run = () => {};
const BINDINGS: KeyBinding[] = [
  { key: 'Enter', mod: true, group: 'Review loop', description: 'Accept & move to the next file', run },
  { key: 's', mod: true, shift: true, group: 'Global', description: 'Rename all files on disk', run },
  { key: 'r', group: 'Viewer', description: 'Rotate 90° clockwise', display: 'R', run },
  { key: 'ArrowLeft', alt: true, run },
];

// The release page is this page's own stand-in, so the frame really loads.
const RELEASE: ReleaseNote = { ...TEST_RELEASE, embedUrl: `${location.origin}/e2e/dialogs/embed.html` };

let setFileState: (file: SessionFile) => void = () => {};

function Harness() {
  const [open, setOpen] = useState<Name | null>(null);
  const [file, setFile] = useState<SessionFile>(sessionFile());
  const dark = useThemeStore((s) => s.dark);
  setFileState = setFile;
  // The record changes the report makes, kept in this page's copy of the file.
  FileStore.setState({
    updateFile: async (_id, patch) => setFile((f) => ({ ...f, ...(patch as Partial<SessionFile>) })),
  });
  const props = (name: Name) => ({
    open: open === name,
    onClose: () => {
      log.closes.push(name);
      setOpen(null);
    },
  });
  return (
    <FluentProvider theme={dark ? DARK_THEME : LIGHT_THEME}>
      {NAMES.map((name) => (
        <Button key={name} data-open={name} onClick={() => setOpen(name)}>
          {name}
        </Button>
      ))}
      <FileInfoDialog file={file} {...props('file-info')} />
      <ReportDialog file={file} {...props('report')} />
      <AccountDialog {...props('account')} />
      <WhatsNewDialog release={RELEASE} {...props('whats-new')} />
      <ShortcutsDialog bindings={BINDINGS} {...props('shortcuts')} />
    </FluentProvider>
  );
}

const harness = {
  log,
  setFile: (fields: Partial<SessionFile>) => setFileState(sessionFile(fields)),
  setAccount: (company: string | null, region: string | null, balance: number | null) => {
    useAccountStore.setState({ company, region });
    useCreditsStore.setState({ balance });
  },
  setDark: (dark: boolean) => useThemeStore.getState().set(dark),
  anyDialogOpen,
};
(window as unknown as { harness: typeof harness }).harness = harness;

// Inside the test program the query names what to do, with the real store and no stubs.
const query = new URLSearchParams(location.search);
if (query.get('scenario')) {
  void import('./hostScenario').then(({ runHostScenario }) => runHostScenario(query));
} else {
  api.reportDocument = async (id: string) => {
    log.reports.push(id);
    return { refunded: true };
  };
  createRoot(document.getElementById('root')!).render(<Harness />);
}
