import { FluentProvider } from '@fluentui/react-components';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { LIGHT_THEME } from '../foundation/themes';
import { DEFAULT_FILENAME_TEMPLATE } from '../naming';
import { anyDialogOpen } from './openDialogs';
import { SettingsDialog, type SettingsDialogProps } from './SettingsDialog';

const host = vi.hoisted(() => ({
  pickOutputFolder: vi.fn<() => Promise<string | null>>(),
  openWithSystem: vi.fn<(target: string) => Promise<void>>(),
}));
vi.mock('../foundation/hostBridge', () => host);

// happy-dom's animations reject when the dialog unmounts mid-animation; without the Web
// Animations API the toolkit skips animating.
Object.defineProperty(Element.prototype, 'animate', { value: undefined, configurable: true });

type Callbacks = Pick<
  SettingsDialogProps,
  | 'onClose'
  | 'onTemplateChange'
  | 'onPrefixWidthChange'
  | 'onPrefixStartChange'
  | 'onOutputDirectoryChange'
  | 'onAutoRenameChange'
  | 'onAutoExportChange'
  | 'onAutoAcceptChange'
>;

let calls: Array<[string, unknown]>;
let props: SettingsDialogProps;

function callbacks(): Callbacks {
  const log = (name: string) => (value?: unknown) => void calls.push([name, value]);
  return {
    onClose: () => void calls.push(['close', undefined]),
    onTemplateChange: log('template'),
    onPrefixWidthChange: log('width'),
    onPrefixStartChange: log('start'),
    onOutputDirectoryChange: async (folder) => {
      calls.push(['folder', folder]);
    },
    onAutoRenameChange: log('autoRename'),
    onAutoExportChange: log('autoExport'),
    onAutoAcceptChange: log('autoAccept'),
  };
}

beforeEach(() => {
  calls = [];
  host.pickOutputFolder.mockReset();
  host.openWithSystem.mockReset().mockResolvedValue();
  props = {
    open: true,
    filenameTemplate: DEFAULT_FILENAME_TEMPLATE,
    prefixWidth: 3,
    prefixStart: 1,
    outputDirectory: null,
    autoRename: false,
    autoExport: false,
    autoAccept: false,
    sampleMetadata: null,
    sampleOriginal: null,
    ...callbacks(),
  };
});
afterEach(cleanup);

function show(over: Partial<SettingsDialogProps> = {}) {
  const view = render(
    <FluentProvider theme={LIGHT_THEME}>
      <SettingsDialog {...props} {...over} />
    </FluentProvider>,
  );
  return {
    rerender: (next: Partial<SettingsDialogProps>) =>
      view.rerender(
        <FluentProvider theme={LIGHT_THEME}>
          <SettingsDialog {...props} {...over} {...next} />
        </FluentProvider>,
      ),
  };
}

const save = () => act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
const tab = (name: string) => fireEvent.click(screen.getByRole('tab', { name }));
const preview = () => document.querySelector('[data-name-preview]')!.textContent;
const startAt = () => screen.getByPlaceholderText('1') as HTMLInputElement;

describe('Filename Format', () => {
  test('the preview follows the draft, and Save sends what changed', async () => {
    show();
    expect(preview()).toBe('001 A101 - FLOOR PLAN.pdf');
    fireEvent.change(startAt(), { target: { value: '1a2' } });
    expect(startAt().value).toBe('12');
    expect(preview()).toBe('012 A101 - FLOOR PLAN.pdf');
    fireEvent.click(screen.getByRole('button', { name: 'Original Name' }));
    expect(preview()).toBe('012 A101 - FLOOR PLAN scan01.pdf');
    await save();
    expect(calls).toEqual([
      ['template', `${DEFAULT_FILENAME_TEMPLATE}{original}`],
      ['start', 12],
      ['close', undefined],
    ]);
  });

  test('an emptied or zero start previews 1 and sends nothing while 1 is stored', async () => {
    show();
    fireEvent.change(startAt(), { target: { value: '0' } });
    expect(startAt().value).toBe('0');
    expect(preview()).toBe('001 A101 - FLOOR PLAN.pdf');
    await save();
    expect(calls).toEqual([['close', undefined]]);
  });

  test('the first file stands in for the sample', () => {
    show({ sampleMetadata: { sheet_number: 'S-2', sheet_title: 'Roof' }, sampleOriginal: 'x.pdf', prefixStart: 150, prefixWidth: 2 });
    expect(preview()).toBe('150 S-2 - Roof.pdf');
  });
});

describe('Output', () => {
  test('a chosen folder is opened before Save, and Cancel stores nothing', async () => {
    host.pickOutputFolder.mockResolvedValue('/out');
    show({ defaultTab: 'output' });
    const open = screen.getByRole('button', { name: 'Open Folder' });
    expect(open).toHaveProperty('disabled', true);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Choose/ })));
    expect(screen.getByPlaceholderText('Not set')).toHaveProperty('value', '/out');
    fireEvent.click(screen.getByRole('button', { name: 'Open Folder' }));
    expect(host.openWithSystem).toHaveBeenCalledWith('/out');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(calls).toEqual([['close', undefined]]);
  });

  test('a failed folder store stops Save and keeps the dialog open', async () => {
    host.pickOutputFolder.mockResolvedValue('/out');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    show({
      defaultTab: 'output',
      onOutputDirectoryChange: async () => {
        throw new Error('disk full');
      },
    });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Choose/ })));
    tab('Automation');
    fireEvent.click(screen.getByRole('switch', { name: 'Auto Rename' }));
    await save();
    expect(calls).toEqual([]);
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
    error.mockRestore();
  });

  test('a Save closed from outside while the folder is stored stops there and leaves the next opening open', async () => {
    host.pickOutputFolder.mockResolvedValue('/out');
    let store!: () => void;
    const view = show({
      defaultTab: 'output',
      onOutputDirectoryChange: (folder) => {
        calls.push(['folder', folder]);
        return new Promise<void>((resolve) => (store = resolve));
      },
    });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Choose/ })));
    tab('Automation');
    fireEvent.click(screen.getByRole('switch', { name: 'Auto Rename' }));
    await save();
    expect(calls).toEqual([['folder', '/out']]);
    // While Save runs it cannot be cancelled.
    expect(screen.getByRole('button', { name: 'Cancel' })).toHaveProperty('disabled', true);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(calls).toEqual([['folder', '/out']]);
    // The toolkit animates a dialog out and in; on a busy machine that takes its time.
    view.rerender({ open: false });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull(), { timeout: 10_000 });
    view.rerender({ open: true });
    await screen.findByRole('button', { name: 'Cancel' }, { timeout: 10_000 });
    await act(async () => store());
    // The old Save neither sends the rest of its draft nor closes the new opening.
    expect(calls).toEqual([['folder', '/out']]);
    // Closed and opened again this fast, the toolkit's modal layer may leave the new surface
    // marked hidden from assistive technology here (in the browser tests it does not); what
    // is asked here is whether the old Save let go of it.
    const cancel = screen.getByRole('button', { name: 'Cancel', hidden: true });
    expect(cancel).toHaveProperty('disabled', false);
    fireEvent.click(cancel);
    expect(calls).toEqual([['folder', '/out'], ['close', undefined]]);
  });

  test('a failing picker is logged and changes nothing', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    host.pickOutputFolder.mockRejectedValue(new Error('no portal'));
    show({ defaultTab: 'output' });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Choose/ })));
    expect(error).toHaveBeenCalledWith('Folder picker error:', expect.any(Error));
    expect(screen.getByPlaceholderText('Not set')).toHaveProperty('value', '');
    error.mockRestore();
  });

  test('the folder is shown read-only, out of the tab order; Choose… opens the picker in it, then in the new one', async () => {
    host.pickOutputFolder.mockResolvedValueOnce('/new').mockResolvedValueOnce(null);
    show({ defaultTab: 'output', outputDirectory: '/old' });
    const field = screen.getByPlaceholderText('Not set') as HTMLInputElement;
    expect([field.readOnly, field.tabIndex, field.value]).toEqual([true, -1, '/old']);
    fireEvent.change(field, { target: { value: '/typed' } });
    expect(field.value).toBe('/old');
    const choose = screen.getByRole('button', { name: /Choose/ });
    await act(async () => fireEvent.click(choose));
    await act(async () => fireEvent.click(choose));
    expect(host.pickOutputFolder.mock.calls).toEqual([['/old'], ['/new']]);
    expect(field.value).toBe('/new');
  });
});

describe('Automation', () => {
  const autoExport = () => screen.getByRole('switch', { name: 'Auto Export' }) as HTMLInputElement;

  test('Auto Export without a folder asks for one; a cancelled picker leaves it off', async () => {
    host.pickOutputFolder.mockResolvedValue(null);
    show({ defaultTab: 'automation' });
    await act(async () => fireEvent.click(autoExport()));
    expect(autoExport().checked).toBe(false);
    await save();
    expect(calls).toEqual([['close', undefined]]);
  });

  test('a folder picked for Auto Export is stored before the automation', async () => {
    host.pickOutputFolder.mockResolvedValue('/out');
    show({ defaultTab: 'automation' });
    await act(async () => fireEvent.click(autoExport()));
    expect(autoExport().checked).toBe(true);
    expect(screen.getByText(/Folder: \/out —/)).toBeTruthy();
    await save();
    expect(calls).toEqual([
      ['folder', '/out'],
      ['autoExport', true],
      ['close', undefined],
    ]);
  });

  test('auto-accept changed and then hidden is still sent', async () => {
    show({ defaultTab: 'automation', outputDirectory: '/out' });
    fireEvent.click(autoExport());
    fireEvent.click(screen.getByRole('radio', { name: 'Auto-accept high-confidence results' }));
    expect(screen.getByText(/Confident extractions export automatically/)).toBeTruthy();
    fireEvent.click(autoExport());
    expect(screen.queryByRole('radio', { name: 'Auto-accept high-confidence results' })).toBeNull();
    await save();
    expect(calls).toEqual([
      ['autoAccept', true],
      ['close', undefined],
    ]);
  });

  test('"change in the Output tab" selects the Output tab', () => {
    show({ defaultTab: 'automation' });
    fireEvent.click(screen.getByText('change in the Output tab'));
    expect(screen.getByRole('tab', { name: 'Output' }).getAttribute('aria-selected')).toBe('true');
  });
});

test('reopening drops the old draft and shows the given tab; it is registered while open', async () => {
  const view = show({ defaultTab: 'output' });
  expect(anyDialogOpen()).toBe(true);
  tab('Filename Format');
  fireEvent.change(startAt(), { target: { value: '9' } });
  fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
  view.rerender({ open: false });
  await waitFor(() => expect(anyDialogOpen()).toBe(false));
  view.rerender({ open: true, prefixStart: 4 });
  expect(screen.getByRole('tab', { name: 'Output' }).getAttribute('aria-selected')).toBe('true');
  tab('Filename Format');
  expect(startAt().value).toBe('4');
  // Later prop changes leave the open draft alone.
  view.rerender({ open: true, prefixStart: 5 });
  expect(startAt().value).toBe('4');
});
