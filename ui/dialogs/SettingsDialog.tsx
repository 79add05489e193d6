// The naming and output settings, edited on a private draft that Save hands on setting by
// setting; the workspace wires each callback to its store action.
import {
  Button,
  Caption1,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  DialogTrigger,
  Divider,
  Dropdown,
  Field,
  Input,
  Link,
  Option,
  Radio,
  RadioGroup,
  Switch,
  Tab,
  TabList,
  Text,
} from '@fluentui/react-components';
import { Dismiss24Regular, Folder20Regular } from '@fluentui/react-icons';
import { useRef, useState } from 'react';
import { openWithSystem, pickOutputFolder } from '../foundation/hostBridge';
import { DEFAULT_FILENAME_TEMPLATE, FILENAME_TOKENS, type SheetFields } from '../naming';
import { FormatEditor, type FormatEditorHandle } from './FormatEditor';
import { useOpenDialogRegistration } from './openDialogs';
import {
  PREFIX_WIDTH_OPTIONS,
  draftFromSettings,
  effectiveStart,
  previewName,
  saveSteps,
  startAtText,
  widthOptionLabel,
  type SaveStep,
  type SettingsDraft,
  type SettingsTab,
  type SettingsValues,
} from './settingsDraft';
import { useSettingsDialogStyles } from './settingsDialogStyles';

export interface SettingsDialogProps extends SettingsValues {
  open: boolean;
  defaultTab?: SettingsTab;
  onClose(): void;
  sampleMetadata: SheetFields | null;
  sampleOriginal: string | null;
  onTemplateChange(template: string): unknown;
  onPrefixWidthChange(width: number): unknown;
  onPrefixStartChange(start: number): unknown;
  onOutputDirectoryChange(folder: string): Promise<unknown>;
  onAutoRenameChange(on: boolean): unknown;
  onAutoExportChange(on: boolean): unknown;
  onAutoAcceptChange(on: boolean): unknown;
}

/** The folder picker's answer; a failure counts as a cancelled picker. */
async function chooseFolder(current: string | null): Promise<string | null> {
  try {
    return await pickOutputFolder(current);
  } catch (err) {
    console.error('Folder picker error:', err);
    return null;
  }
}

export function SettingsDialog(props: SettingsDialogProps) {
  const { open, onClose } = props;
  const styles = useSettingsDialogStyles();
  const [draft, setDraft] = useState<SettingsDraft>(() => draftFromSettings(props));
  const [tab, setTab] = useState<SettingsTab>(props.defaultTab ?? 'format');
  const [shownOpen, setShownOpen] = useState(open);
  const [saving, setSaving] = useState(false);
  // Counts openings and closings, so a Save still waiting knows when its opening has ended.
  const opening = useRef(0);
  const editor = useRef<FormatEditorHandle>(null);
  useOpenDialogRegistration('settings', open);

  // Each opening starts again from the current settings and the given tab.
  if (open !== shownOpen) {
    setShownOpen(open);
    opening.current++;
    setSaving(false);
    if (open) {
      setDraft(draftFromSettings(props));
      setTab(props.defaultTab ?? 'format');
    }
  }

  const edit = (change: Partial<SettingsDraft>) => setDraft((d) => ({ ...d, ...change }));
  const start = effectiveStart(draft.prefixStart);

  const insertToken = (token: string) => {
    if (editor.current) editor.current.insertToken(token);
    else setDraft((d) => ({ ...d, template: d.template + token }));
  };

  const chooseOutputFolder = async () => {
    const folder = await chooseFolder(draft.outputDirectory);
    if (folder) edit({ outputDirectory: folder });
  };

  const switchAutoExport = async (on: boolean) => {
    if (!on || draft.outputDirectory) {
      edit({ autoExport: on });
      return;
    }
    const folder = await chooseFolder(null);
    if (folder) edit({ outputDirectory: folder, autoExport: true });
  };

  const handOn = (step: SaveStep) => {
    switch (step.setting) {
      case 'outputDirectory':
        return props.onOutputDirectoryChange(step.value);
      case 'template':
        return props.onTemplateChange(step.value);
      case 'prefixWidth':
        return props.onPrefixWidthChange(step.value);
      case 'prefixStart':
        return props.onPrefixStartChange(step.value);
      case 'autoExport':
        return props.onAutoExportChange(step.value);
      case 'autoRename':
        return props.onAutoRenameChange(step.value);
      case 'autoAccept':
        return props.onAutoAcceptChange(step.value);
    }
  };

  // Once Save has begun it runs to its end: Cancel, the close button and Escape wait for it,
  // so a cancelled draft is never half stored. Should the dialog be closed from outside
  // meanwhile, the rest of that Save is dropped and it closes no later opening.
  const save = async () => {
    const mine = opening.current;
    const current = () => opening.current === mine;
    setSaving(true);
    try {
      for (const step of saveSteps(draft, props)) {
        // Only the folder is awaited: the automations after it must find it stored.
        if (step.setting === 'outputDirectory') await handOn(step);
        else handOn(step);
        if (!current()) return;
      }
    } catch (err) {
      // The folder could not be stored: nothing after it is, and the draft stays for another try.
      console.error('[settings] could not store the output folder:', err);
      return;
    } finally {
      if (current()) setSaving(false);
    }
    onClose();
  };

  const requestClose = () => {
    if (!saving) onClose();
  };

  const folder = draft.outputDirectory || null;

  return (
    <Dialog open={open} modalType="modal" onOpenChange={(_, data) => !data.open && requestClose()}>
      <DialogSurface className={styles.surface} data-settings-dialog="">
        <DialogBody>
          <DialogTitle
            action={
              <DialogTrigger action="close">
                <Button appearance="subtle" aria-label="Close" icon={<Dismiss24Regular />} disabled={saving} />
              </DialogTrigger>
            }
          >
            Settings
          </DialogTitle>
          <DialogContent className={styles.body}>
            <TabList
              vertical
              className={styles.tabs}
              selectedValue={tab}
              onTabSelect={(_, data) => setTab(data.value as SettingsTab)}
            >
              <Tab value="format">Filename Format</Tab>
              <Tab value="output">Output</Tab>
              <Tab value="automation">Automation</Tab>
            </TabList>
            <div className={styles.pane} role="tabpanel">
              {tab === 'format' && (
                <>
                  <Field label="Format" hint="'.pdf' is always added to the end.">
                    <FormatEditor
                      ref={editor}
                      value={draft.template}
                      onChange={(template) => edit({ template })}
                      placeholder={DEFAULT_FILENAME_TEMPLATE}
                    />
                  </Field>
                  <div className={styles.tokenRow}>
                    <Caption1 className={styles.caption}>Insert a field</Caption1>
                    {FILENAME_TOKENS.map(({ token, label }) => (
                      <Button key={token} size="small" shape="circular" onClick={() => insertToken(token)}>
                        {label}
                      </Button>
                    ))}
                  </div>
                  <div className={styles.side}>
                    <Field label="Number prefix">
                      <Dropdown
                        value={widthOptionLabel(draft.prefixWidth, start)}
                        selectedOptions={[String(draft.prefixWidth)]}
                        onOptionSelect={(_, data) => edit({ prefixWidth: data.optionValue ? Number(data.optionValue) : 3 })}
                      >
                        {PREFIX_WIDTH_OPTIONS.map((n) => (
                          <Option key={n} value={String(n)} text={`${n} digits`}>
                            <span className={styles.widthOption}>{widthOptionLabel(n, start)}</span>
                          </Option>
                        ))}
                      </Dropdown>
                    </Field>
                    <Field label="Start at">
                      <Input
                        className={styles.startAt}
                        inputMode="numeric"
                        placeholder="1"
                        value={draft.prefixStart}
                        onChange={(_, data) => edit({ prefixStart: startAtText(data.value) })}
                      />
                    </Field>
                  </div>
                  <div>
                    <Caption1 className={styles.caption}>Preview</Caption1>
                    <div className={styles.preview} data-name-preview="">
                      {previewName(draft, props.sampleMetadata, props.sampleOriginal)}
                    </div>
                  </div>
                  <Button
                    className={styles.start}
                    size="small"
                    appearance="subtle"
                    onClick={() => edit({ template: DEFAULT_FILENAME_TEMPLATE })}
                  >
                    Reset to default
                  </Button>
                </>
              )}
              {tab === 'output' && (
                <>
                  <Field label="Output folder">
                    <div className={styles.folderRow}>
                      {/* Shown, not typed into: "Choose…" is the way to change it. */}
                      <Input
                        className={styles.folderInput}
                        input={{ className: styles.folderText, title: draft.outputDirectory ?? undefined }}
                        appearance="filled-darker"
                        readOnly
                        tabIndex={-1}
                        value={draft.outputDirectory ?? ''}
                        placeholder="Not set"
                      />
                      <Button icon={<Folder20Regular />} onClick={() => void chooseOutputFolder()}>
                        Choose…
                      </Button>
                    </div>
                  </Field>
                  <Text className={styles.hint}>Exported files land here — written by Export and kept in sync by Auto Export.</Text>
                  <Button
                    className={styles.start}
                    disabled={!folder}
                    onClick={() => folder && openWithSystem(folder).catch(() => {})}
                  >
                    Open Folder
                  </Button>
                </>
              )}
              {tab === 'automation' && (
                <>
                  <Switch
                    label="Auto Rename"
                    checked={draft.autoRename}
                    onChange={(_, data) => edit({ autoRename: data.checked })}
                  />
                  <Text className={styles.hint}>
                    Renames your original files in place as sheets are reviewed and accepted, and keeps the names in sync when
                    you edit fields, reorder rows, or change the filename format.
                  </Text>
                  <Divider />
                  <Switch
                    label="Auto Export"
                    checked={draft.autoExport}
                    onChange={(_, data) => void switchAutoExport(data.checked)}
                  />
                  <Text className={styles.hint}>
                    Saves a copy of every sheet to a folder you choose (with searchable OCR text embedded), named to match your
                    filename format — and keeps the names in sync automatically.
                  </Text>
                  <Text size={200}>
                    Folder: {folder ?? 'Not set'} — <Link onClick={() => setTab('output')}>change in the Output tab</Link>
                  </Text>
                  {draft.autoExport && (
                    <RadioGroup
                      value={draft.autoAccept ? 'auto' : 'review'}
                      onChange={(_, data) => edit({ autoAccept: data.value === 'auto' })}
                    >
                      <Radio value="review" label="Require human review before export" />
                      <Radio value="auto" label="Auto-accept high-confidence results" />
                    </RadioGroup>
                  )}
                  {draft.autoExport && draft.autoAccept && (
                    <Text className={styles.hint}>
                      Confident extractions export automatically (marked “Done”); anything less certain waits for you under
                      “Review”. Originals are never renamed automatically this way.
                    </Text>
                  )}
                </>
              )}
            </div>
          </DialogContent>
          <DialogActions>
            <DialogTrigger action="close">
              <Button appearance="secondary" disabled={saving}>
                Cancel
              </Button>
            </DialogTrigger>
            <Button appearance="primary" disabled={saving} onClick={() => void save()}>
              Save
            </Button>
          </DialogActions>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}
