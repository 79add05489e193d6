// The one working screen: toolbar, banners, then the empty state or the split area with the
// files above and the preview below. It owns the interaction state and wires the stores,
// the host and the flows together; the flows themselves live in workspaceOperations.ts.
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { makeStyles, tokens } from '@fluentui/react-components';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { checkForUpdates, installUpdate, startUpdater } from '../dialogs/startUpdater';
import { UpdaterStore } from '../dialogs/updaterStore';
import { AccountDialog } from './lazyParts';
import { DataRulesPanel } from './lazyParts';
import { FileInfoDialog } from './lazyParts';
import { ReportDialog } from './lazyParts';
import { SettingsDialog } from './lazyParts';
import { ShortcutsDialog } from './lazyParts';
import { WhatsNewDialog } from './lazyParts';
import type { Unlisten } from '../foundation/bridge';
import { CreditsStore, creditsExhausted, useCreditsStore } from '../foundation/creditsStore';
import { isInShell, isMacPlatform } from '../foundation/environment';
import { chooseFilesToAdd, subscribeFileDrop } from '../foundation/fileIntake';
import {
  canRevealPath,
  openPathExternal,
  openWithSystem,
  pickOutputFolder,
  revealInFileManager,
  revealMenuLabel,
} from '../foundation/hostBridge';
import { useShortcuts } from '../foundation/useShortcuts';
import { effectiveMetadata } from '../naming';
import {
  FileStore,
  setAutoExportFailureHandler,
  setAutoRenameFailureHandler,
  useFileStore,
  type FileEntry,
} from '../pipeline';
import type { CapturePanelHandle } from '../preview/capturePanelHandle';
import type { PreviewPaneHandle } from '../preview/previewTypes';
import { api } from '../service/api';
import { loadReleases, markReleasesSeen, seedLastSeenVersion, unseenReleases, useReleasesStore } from '../service/releases';
import { installEventFlush } from '../service/usageEvents';
import { PreviewPane } from './lazyParts';
import { CapturePlace } from './lazyParts';
import { CARD } from './cardStyle';
import { failedTargets, rowMenuItems, viewerMenuItems, type RowEntryId, type ViewerEntryId } from './contextMenuEntries';
import { createDerivations, featureRelease, releaseToShow } from './derivedValues';
import { DropOverlay } from './DropOverlay';
import { EmptyState } from './EmptyState';
import { FileTable } from './lazyParts';
import { RowContextMenu } from './RowContextMenu';
import { dragHeight, shownTopHeight, upperLimit } from './splitLayout';
import { ViewerContextMenu } from './ViewerContextMenu';
import { workspaceBindings } from './workspaceBindings';
import { followList } from './selection';
import type { ToolbarActions } from './WorkspaceToolbar';
import { WorkspaceBanners } from './WorkspaceBanners';
import { createWorkspaceOperations, type HostOps } from './workspaceOperations';
import { createWorkspaceState, type WorkspaceStore } from './workspaceState';
import { useNotify, WorkspaceToaster } from './WorkspaceToaster';
import { WorkspaceToolbar } from './WorkspaceToolbar';
import { toPreviewDocument } from './toPreviewDocument';
import { useViewedMissing } from './viewedMissing';

const useStyles = makeStyles({
  root: {
    flex: 1,
    minHeight: 0,
    display: 'flex',
    flexDirection: 'column',
    backgroundImage: `linear-gradient(160deg, ${tokens.colorNeutralBackground2} 0%, ${tokens.colorBrandBackground2} 220%)`,
  },
  splitArea: { flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' },
  top: { display: 'flex', flexShrink: 0, gap: '8px', margin: '0 10px' },
  tableWrap: { ...CARD, position: 'relative', flex: 1, minWidth: 0 },
  rail: { ...CARD, width: '300px', flexShrink: 0 },
  divider: {
    height: '10px',
    flexShrink: 0,
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    cursor: 'row-resize',
    touchAction: 'none',
    ':hover > [data-grip]': { backgroundColor: tokens.colorBrandStroke1 },
  },
  grip: { width: '44px', height: '4px', borderRadius: '2px', backgroundColor: tokens.colorNeutralStroke1 },
  bottom: { display: 'flex', flex: 1, minHeight: '180px', gap: '8px', margin: '0 10px 10px 10px' },
  viewerWrap: { ...CARD, flex: 1, minWidth: 0 },
  sidebar: { ...CARD, width: '300px', flexShrink: 0 },
});

const host: HostOps = {
  chooseFilesToAdd,
  pickOutputFolder,
  openWithSystem,
  revealInFileManager,
  openPathExternal,
  canRevealPath,
  writeClipboard: (text) => navigator.clipboard.writeText(text),
  portalLink: () => api.portalLink(),
  isInShell,
};

const logFailure = (area: string) => (err: unknown) => console.error(area, err);

/** Keeps the checks and the range anchor in step with the list as files come and go. */
function followFileList(view: WorkspaceStore): () => void {
  return FileStore.subscribe((state, previous) => {
    if (state.files === previous.files) return;
    const { selection } = view.getState();
    const next = followList(
      selection,
      previous.files.map((f) => f.id),
      state.files.map((f) => f.id),
    );
    if (next !== selection) view.setState({ selection: next });
  });
}

function startUp(): void {
  FileStore.getState().initialize().catch(logFailure('[init]'));
  startUpdater();
  installEventFlush();
  seedLastSeenVersion()
    .catch(logFailure('[whats-new]'))
    .then(() => loadReleases())
    .catch(logFailure('[whats-new]'));
}

export function WorkspaceView() {
  const styles = useStyles();
  const [view] = useState(createWorkspaceState);
  const [derive] = useState(createDerivations);
  const previewRef = useRef<PreviewPaneHandle | null>(null);
  const captureRef = useRef<CapturePanelHandle | null>(null);
  const notify = useNotify();

  const ops = useMemo(
    () =>
      createWorkspaceOperations({
        files: FileStore,
        credits: CreditsStore,
        view,
        notify,
        preview: () => previewRef.current,
        capture: () => captureRef.current,
        host,
        updater: { getState: UpdaterStore.getState, checkForUpdates },
        markReleasesSeen,
        later: (ms, run) => void setTimeout(run, ms),
        nextFrame: (run) => void requestAnimationFrame(run),
      }),
    [view, notify],
  );

  const ui = useStore(
    view,
    useShallow((s) => ({
      selection: s.selection,
      viewedMissing: s.viewedMissing,
      filterQuery: s.filterQuery,
      dropOverlay: s.dropOverlay,
      rulesRailOpen: s.rulesRailOpen,
      topHeight: s.topHeight,
      rowMenu: s.rowMenu,
      viewerMenu: s.viewerMenu,
      settingsTab: s.settingsTab,
      shortcutsOpen: s.shortcutsOpen,
      accountOpen: s.accountOpen,
      whatsNewOpen: s.whatsNewOpen,
      fileInfoOpen: s.fileInfoOpen,
      reportOpen: s.reportOpen,
    })),
  );
  const fs = useFileStore(
    useShallow((s) => ({
      files: s.files,
      filenameTemplate: s.filenameTemplate,
      prefixWidth: s.prefixWidth,
      prefixStart: s.prefixStart,
      dataRules: s.dataRules,
      draftRules: s.draftRules,
      workflowRename: s.workflowRename,
      workflowExport: s.workflowExport,
      isRenaming: s.isRenaming,
      isExporting: s.isExporting,
      outputDirectory: s.outputDirectory,
      autoRename: s.autoRename,
      autoExport: s.autoExport,
      autoAccept: s.autoAccept,
    })),
  );
  const derived = derive({ ...fs, selection: ui.selection, filterQuery: ui.filterQuery });
  const outOfCredits = useCreditsStore(creditsExhausted);
  const { releases, lastSeen } = useReleasesStore(useShallow((s) => ({ releases: s.releases, lastSeen: s.lastSeen })));
  const unseen = useMemo(() => unseenReleases(releases, lastSeen), [releases, lastSeen]);

  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    startUp();
  }, []);

  useEffect(() => {
    setAutoRenameFailureHandler(ops.showAutoRenameFailure);
    setAutoExportFailureHandler(ops.showAutoExportFailure);
    return () => {
      setAutoRenameFailureHandler(null);
      setAutoExportFailureHandler(null);
    };
  }, [ops]);

  useEffect(() => followFileList(view), [view]);

  useEffect(() => {
    let unlisten: Unlisten | null = null;
    let gone = false;
    const overlay = (shown: boolean) => {
      if (view.getState().dropOverlay !== shown) view.setState({ dropOverlay: shown });
    };
    subscribeFileDrop({
      onEnter: () => overlay(true),
      onLeave: () => overlay(false),
      onDrop: (paths) => {
        overlay(false);
        ops.addDroppedFiles(paths);
      },
    }).then(
      (stop) => (gone ? stop() : (unlisten = stop)),
      logFailure('[add]'),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [view, ops]);

  const reportMissing = useCallback(
    (missing: boolean) => {
      if (view.getState().viewedMissing !== missing) view.setState({ viewedMissing: missing });
    },
    [view],
  );
  useViewedMissing(derived.viewedFile?.local_path ?? null, reportMissing);

  const actions: ToolbarActions = useMemo(
    () => ({
      addFiles: () => void ops.addFilesFromDialog(),
      removeTargets: () => void ops.removeTargets().catch(logFailure('Remove error:')),
      openSettings: (tab) => view.setState({ settingsTab: tab }),
      exportTargets: () => void ops.exportTargets(),
      renameSelection: () => void ops.renameTargets('selection'),
      setFilter: (filterQuery) => view.setState({ filterQuery }),
      installUpdate: () => void installUpdate(),
      toggleRulesRail: () => (view.getState().rulesRailOpen ? ops.closeRulesRail() : ops.openRulesRail()),
      openAccount: () => view.setState({ accountOpen: true }),
      openUsage: () => void ops.openUsagePage(),
      openWhatsNew: ops.openWhatsNew,
      checkUpdates: () => void ops.checkUpdatesNow(),
      openShortcuts: () => view.setState({ shortcutsOpen: true }),
    }),
    [ops, view],
  );

  const viewedFile = derived.viewedFile;
  const previewDocument = useMemo(
    () => (viewedFile ? toPreviewDocument(viewedFile) : null),
    // Rebuilt only when a field the preview reads changes, so the pane is not redrawn on every update.
    [viewedFile?.id, viewedFile?.document_id, viewedFile?.filename, viewedFile?.status, viewedFile?.local_path, viewedFile?.rotation],
  );
  const captureArmed = useStore(view, (s) => s.captureArmed);
  const tableActions = useMemo(
    () => ({
      onFileSelected: (file: FileEntry) => ops.viewFile(file.id),
      onRetry: (id: string) => void ops.retryFile(id),
      onFilesReordered: (ids: string[]) => void FileStore.getState().reorderFiles(ids).catch(logFailure('[reorder]')),
      onClearFilter: () => view.setState({ filterQuery: '' }),
    }),
    [ops, view],
  );

  const hasFiles = fs.files.length > 0;

  // The split area's height, measured, so the top area gives way before the preview does.
  const splitRef = useRef<HTMLDivElement | null>(null);
  const [splitHeight, setSplitHeight] = useState<number | null>(null);
  useEffect(() => {
    const area = splitRef.current;
    if (!area) {
      setSplitHeight(null);
      return;
    }
    setSplitHeight(area.clientHeight);
    const watcher = new ResizeObserver(() => setSplitHeight(area.clientHeight));
    watcher.observe(area);
    return () => watcher.disconnect();
  }, [hasFiles]);
  const limitNow = useCallback(
    () => upperLimit(splitRef.current ? splitRef.current.clientHeight : null, window.innerHeight),
    [],
  );
  const topShown = shownTopHeight(ui.topHeight, splitHeight);

  const startDividerDrag = useCallback(
    (event: ReactPointerEvent<HTMLDivElement>) => {
      event.preventDefault();
      const divider = event.currentTarget;
      const pointer = event.pointerId;
      const startY = event.clientY;
      const limit = limitNow();
      // From the height the user sees, which may be less than the stored one in a short window.
      const startHeight = shownTopHeight(view.getState().topHeight, splitRef.current?.clientHeight ?? null);
      try {
        divider.setPointerCapture(pointer);
      } catch {
        // Moves outside the strip are then missed; the drag still works over it.
      }
      ops.setDraggedHeight(startHeight);
      const move = (e: PointerEvent) => ops.setDraggedHeight(dragHeight(startHeight, e.clientY - startY, limit));
      const release = () => {
        try {
          divider.releasePointerCapture(pointer);
        } catch {
          // Already released.
        }
        divider.removeEventListener('pointermove', move);
        divider.removeEventListener('pointerup', release);
        divider.removeEventListener('pointercancel', release);
      };
      divider.addEventListener('pointermove', move);
      divider.addEventListener('pointerup', release);
      divider.addEventListener('pointercancel', release);
    },
    [ops, view, limitNow],
  );

  const naming = { filenameTemplate: fs.filenameTemplate, prefixWidth: fs.prefixWidth, prefixStart: fs.prefixStart };
  const checkedCount = ui.selection.checkedIds.size;

  const bindings = workspaceBindings({
    state: () => {
      const files = FileStore.getState().files;
      const selection = view.getState().selection;
      const index = selection.selectedFileId === null ? -1 : files.findIndex((f) => f.id === selection.selectedFileId);
      return {
        files,
        viewed: index < 0 ? null : files[index],
        viewedIndex: index,
        checkedCount: selection.checkedIds.size,
        visibleIds: derived.visibleIds,
        captureArmed: view.getState().captureArmed,
        isRenaming: FileStore.getState().isRenaming,
        autoRename: FileStore.getState().autoRename,
      };
    },
    actions: {
      acceptAndNext: () => void ops.acceptAndNext(),
      moveReview: ops.moveReview,
      clearAllFields: () => void ops.clearAllFields(),
      renameTargets: (mode) => void ops.renameTargets(mode),
      addFilesFromDialog: actions.addFiles,
      toggleAllChecked: ops.toggleAllChecked,
      openShortcuts: actions.openShortcuts,
      viewFile: ops.viewFile,
      removeTargets: actions.removeTargets,
      clearChecks: ops.clearChecks,
      closeViewedFile: ops.closeViewedFile,
    },
    preview: () => previewRef.current,
    capture: () => captureRef.current,
    isMac: isMacPlatform(),
  });
  useShortcuts(bindings);

  const rowMenu = ui.rowMenu;
  const rowItems = rowMenu
    ? rowMenuItems({
        file: rowMenu.file,
        targets: ops.rowMenuTargets(rowMenu.file),
        files: fs.files,
        autoRename: fs.autoRename,
        autoExport: fs.autoExport,
        isRenaming: fs.isRenaming,
        isExporting: fs.isExporting,
        checkedCount,
        viewedMissing: ui.viewedMissing,
        hasViewed: derived.viewedFile !== null,
        anyExportable: derived.anyExportable,
        isMac: isMacPlatform(),
        canRevealPath,
        revealLabel: revealMenuLabel(),
      })
    : [];
  const chooseRowEntry = (id: RowEntryId, file: FileEntry) => {
    const targets = ops.rowMenuTargets(file);
    if (id === 'accept') void FileStore.getState().confirmFile(file.id).catch(logFailure('[accept]'));
    else if (id === 'retry') void ops.retryFiles(failedTargets(targets, FileStore.getState().files));
    else if (id === 'rename') void ops.renameTargets('selection');
    else if (id === 'export') void ops.exportTargets();
    else if (id === 'reveal') void ops.revealFile(file);
    else if (id === 'open') void ops.openSourcePdf(file);
    else if (id === 'remove') void ops.removeFromList(targets).catch(logFailure('Remove error:'));
  };
  const viewerItems = derived.viewedFile ? viewerMenuItems(derived.viewedFile, canRevealPath, revealMenuLabel()) : [];
  const chooseViewerEntry = (id: ViewerEntryId, file: FileEntry) => {
    const pane = previewRef.current;
    if (id === 'reveal') void ops.revealFile(file);
    else if (id === 'open') void ops.openSourcePdf(file);
    else if (id !== 'copy') pane?.[id]();
  };
  const copy = (text: string, label: string) => void ops.copyToClipboard(text, label);

  const first = fs.files[0];
  const closeSettings = () => view.setState({ settingsTab: null });
  const store = FileStore.getState();

  return (
    <div className={styles.root} data-workspace="">
      <WorkspaceToolbar
        derived={derived}
        checked={ui.selection.checkedIds.size}
        viewedMissing={ui.viewedMissing}
        filterQuery={ui.filterQuery}
        rulesRailOpen={ui.rulesRailOpen}
        outOfCredits={outOfCredits}
        unseen={unseen.length > 0}
        hasRelease={releaseToShow(unseen, releases) !== null}
        actions={actions}
      />
      <WorkspaceBanners
        outOfCredits={outOfCredits}
        featureRelease={featureRelease(unseen)}
        onSeeWhatsNew={ops.openWhatsNew}
        onDismissRelease={() => void markReleasesSeen().catch(logFailure('[whats-new]'))}
      />
      {hasFiles ? (
        <div className={styles.splitArea} ref={splitRef}>
          <div className={styles.top} style={{ height: topShown }} data-top-area="">
            <div className={styles.tableWrap}>
              <FileTable
                files={fs.files}
                selectedFileId={ui.selection.selectedFileId}
                checkedIds={ui.selection.checkedIds}
                filterQuery={ui.filterQuery}
                filenameTemplate={fs.filenameTemplate}
                prefixWidth={fs.prefixWidth}
                prefixStart={fs.prefixStart}
                workflowRename={fs.workflowRename}
                workflowExport={fs.workflowExport}
                syncBusy={fs.isRenaming || fs.isExporting}
                rulesEnabled={derived.activeRules.enabled}
                rulesRailOpen={ui.rulesRailOpen}
                onFileSelected={tableActions.onFileSelected}
                onToggleChecked={ops.toggleChecked}
                onToggleAll={ops.toggleAllChecked}
                onFilesReordered={tableActions.onFilesReordered}
                onRetry={tableActions.onRetry}
                onClearFilter={tableActions.onClearFilter}
                onRowContextMenu={ops.openRowMenu}
              />
              <DropOverlay shown={ui.dropOverlay} />
            </div>
            {ui.rulesRailOpen ? (
              <div className={styles.rail} data-rules-rail="">
                <DataRulesPanel onClose={ops.closeRulesRail} onGrow={(extra) => ops.growTopArea(extra, limitNow())} />
              </div>
            ) : null}
          </div>
          <div className={styles.divider} onPointerDown={startDividerDrag} data-divider="">
            <div className={styles.grip} data-grip="" />
          </div>
          <div className={styles.bottom}>
            <div className={styles.viewerWrap} data-preview-place="">
              <PreviewPane
                ref={previewRef}
                document={previewDocument}
                captureActive={captureArmed}
                onLineClick={ops.onLineClick}
                onError={ops.showPreviewError}
                onRotationChange={ops.onRotationChange}
                onContextMenu={ops.openViewerMenu}
              />
            </div>
            {derived.viewedFile ? (
              <div className={styles.sidebar} data-capture-place="">
                <CapturePlace
                  ref={captureRef}
                  file={derived.viewedFile}
                  filenamePreview={derived.filenamePreview}
                  hasNext={derived.hasNext}
                  activeRules={derived.activeRules}
                  ops={ops}
                  view={view}
                />
              </div>
            ) : null}
          </div>
        </div>
      ) : (
        <EmptyState
          outOfCredits={outOfCredits}
          dropOverlay={ui.dropOverlay}
          onAddFiles={actions.addFiles}
          onOpenSettings={actions.openSettings}
        />
      )}
      <RowContextMenu
        menu={rowMenu}
        items={rowItems}
        files={fs.files}
        naming={naming}
        onChoose={chooseRowEntry}
        onCopy={copy}
        onClose={ops.closeRowMenu}
      />
      <ViewerContextMenu
        position={ui.viewerMenu}
        file={derived.viewedFile}
        items={viewerItems}
        files={fs.files}
        naming={naming}
        onChoose={chooseViewerEntry}
        onCopy={copy}
        onClose={() => view.setState({ viewerMenu: null })}
      />
      <WorkspaceToaster />
      <SettingsDialog
        open={ui.settingsTab !== null}
        defaultTab={ui.settingsTab ?? 'format'}
        onClose={closeSettings}
        filenameTemplate={fs.filenameTemplate}
        prefixWidth={fs.prefixWidth}
        prefixStart={fs.prefixStart}
        outputDirectory={fs.outputDirectory}
        autoRename={fs.autoRename}
        autoExport={fs.autoExport}
        autoAccept={fs.autoAccept}
        sampleMetadata={first ? effectiveMetadata(first) : null}
        sampleOriginal={first ? (first.original_filename || first.filename) : null}
        onTemplateChange={store.setFilenameTemplate}
        onPrefixWidthChange={store.setPrefixWidth}
        onPrefixStartChange={store.setPrefixStart}
        onOutputDirectoryChange={store.setOutputDirectory}
        onAutoRenameChange={store.setAutoRename}
        onAutoExportChange={store.setAutoExport}
        onAutoAcceptChange={store.setAutoAccept}
      />
      <ShortcutsDialog open={ui.shortcutsOpen} bindings={bindings} onClose={() => view.setState({ shortcutsOpen: false })} />
      <AccountDialog open={ui.accountOpen} onClose={() => view.setState({ accountOpen: false })} />
      <WhatsNewDialog
        open={ui.whatsNewOpen}
        release={releaseToShow(unseen, releases)}
        onClose={() => view.setState({ whatsNewOpen: false })}
      />
      <FileInfoDialog file={derived.viewedFile} open={ui.fileInfoOpen} onClose={() => view.setState({ fileInfoOpen: false })} />
      <ReportDialog file={derived.viewedFile} open={ui.reportOpen} onClose={() => view.setState({ reportOpen: false })} />
    </div>
  );
}
