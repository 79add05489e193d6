// The dialogs the view keeps mounted, each open while the view's state says so; closing one
// only resets its flag.
import { useShallow } from 'zustand/react/shallow';
import { useStore } from 'zustand';
import type { KeyBinding } from '../foundation/keyBindings';
import { effectiveMetadata } from '../naming';
import { useFileStore, type FileEntry } from '../pipeline';
import type { ReleaseNote } from '../service/releases';
import {
  AccountDialog,
  FileInfoDialog,
  ReportDialog,
  SettingsDialog,
  ShortcutsDialog,
  WhatsNewDialog,
} from './lazyParts';
import type { WorkspaceStore } from './workspaceState';

export interface WorkspaceDialogsProps {
  view: WorkspaceStore;
  viewedFile: FileEntry | null;
  bindings: readonly KeyBinding[];
  release: ReleaseNote | null;
}

export function WorkspaceDialogs({ view, viewedFile, bindings, release }: WorkspaceDialogsProps) {
  const open = useStore(
    view,
    useShallow((s) => ({
      settingsTab: s.settingsTab,
      shortcuts: s.shortcutsOpen,
      account: s.accountOpen,
      whatsNew: s.whatsNewOpen,
      fileInfo: s.fileInfoOpen,
      report: s.reportOpen,
    })),
  );
  const fs = useFileStore(
    useShallow((s) => ({
      first: s.files[0] as FileEntry | undefined,
      filenameTemplate: s.filenameTemplate,
      prefixWidth: s.prefixWidth,
      prefixStart: s.prefixStart,
      outputDirectory: s.outputDirectory,
      autoRename: s.autoRename,
      autoExport: s.autoExport,
      autoAccept: s.autoAccept,
      setFilenameTemplate: s.setFilenameTemplate,
      setPrefixWidth: s.setPrefixWidth,
      setPrefixStart: s.setPrefixStart,
      setOutputDirectory: s.setOutputDirectory,
      setAutoRename: s.setAutoRename,
      setAutoExport: s.setAutoExport,
      setAutoAccept: s.setAutoAccept,
    })),
  );
  const { first } = fs;
  return (
    <>
      <SettingsDialog
        open={open.settingsTab !== null}
        defaultTab={open.settingsTab ?? 'format'}
        onClose={() => view.setState({ settingsTab: null })}
        filenameTemplate={fs.filenameTemplate}
        prefixWidth={fs.prefixWidth}
        prefixStart={fs.prefixStart}
        outputDirectory={fs.outputDirectory}
        autoRename={fs.autoRename}
        autoExport={fs.autoExport}
        autoAccept={fs.autoAccept}
        sampleMetadata={first ? effectiveMetadata(first) : null}
        sampleOriginal={first ? first.original_filename || first.filename : null}
        onTemplateChange={fs.setFilenameTemplate}
        onPrefixWidthChange={fs.setPrefixWidth}
        onPrefixStartChange={fs.setPrefixStart}
        onOutputDirectoryChange={fs.setOutputDirectory}
        onAutoRenameChange={fs.setAutoRename}
        onAutoExportChange={fs.setAutoExport}
        onAutoAcceptChange={fs.setAutoAccept}
      />
      <ShortcutsDialog open={open.shortcuts} bindings={bindings} onClose={() => view.setState({ shortcutsOpen: false })} />
      <AccountDialog open={open.account} onClose={() => view.setState({ accountOpen: false })} />
      <WhatsNewDialog open={open.whatsNew} release={release} onClose={() => view.setState({ whatsNewOpen: false })} />
      <FileInfoDialog file={viewedFile} open={open.fileInfo} onClose={() => view.setState({ fileInfoOpen: false })} />
      <ReportDialog file={viewedFile} open={open.report} onClose={() => view.setState({ reportOpen: false })} />
    </>
  );
}
