import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { FluentProvider } from '@fluentui/react-components';
import { installFakeBridge, type FakeBridge } from './fakeBridge';
import { ResizeHandles } from './ResizeHandles';
import { TitleBar } from './TitleBar';
import { LIGHT_THEME } from './themes';

const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15';
const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15';

const WINDOW_OPS = ['minimize', 'toggle_maximize', 'close', 'start_dragging', 'start_resize_dragging'];

let bridge: FakeBridge | undefined;

function setUp({ ua, shell }: { ua: string; shell: boolean }) {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ua);
  if (shell) bridge = installFakeBridge(Object.fromEntries(WINDOW_OPS.map((op) => [`plugin:window|${op}`, null])));
}

function renderChrome() {
  return render(
    <FluentProvider theme={LIGHT_THEME}>
      <TitleBar />
      <ResizeHandles />
    </FluentProvider>,
  );
}

afterEach(() => {
  cleanup();
  bridge?.uninstall();
  bridge = undefined;
  vi.restoreAllMocks();
});

const commands = () => bridge!.calls.map((c) => c.cmd.replace('plugin:window|', ''));
const bar = () => document.querySelector('[data-title-bar]') as HTMLElement;
const strips = () => Array.from(document.querySelectorAll<HTMLElement>('[data-resize-direction]'));

describe('TitleBar', () => {
  it('drives the window from its three buttons inside the host', async () => {
    setUp({ ua: LINUX, shell: true });
    renderChrome();
    const labels = screen.getAllByRole('button').map((b) => b.getAttribute('aria-label'));
    expect(labels).toEqual(['Minimize', 'Maximize', 'Close']);
    for (const label of labels) fireEvent.click(screen.getByRole('button', { name: label! }));
    await waitFor(() => expect(commands()).toEqual(['minimize', 'toggle_maximize', 'close']));
    expect(bridge!.calls.every((c) => c.args.label === 'main')).toBe(true);
  });

  it('shows the buttons in a plain browser but does nothing with them', async () => {
    setUp({ ua: MAC, shell: false });
    const failed = vi.spyOn(console, 'error');
    renderChrome();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(failed).not.toHaveBeenCalled();
    expect(screen.getAllByRole('button')).toHaveLength(3);
    expect(strips()).toHaveLength(0);
    expect(bar().textContent).toBe('Lunvar');
  });

  it('leaves the Mac shell its system buttons and frame', () => {
    setUp({ ua: MAC, shell: true });
    renderChrome();
    expect(screen.queryAllByRole('button')).toHaveLength(0);
    expect(strips()).toHaveLength(0);
    expect(bar().textContent).toBe('Lunvar');
  });

  it.each([
    // ua, in the host, inset, title weight, title centred on the bar
    [MAC, true, '78px', '400', true],
    [LINUX, true, '12px', '600', false],
    [MAC, false, '12px', '600', false],
  ])('%s (host %s): inset %s, title weight %s, centred %s', (ua, shell, inset, weight, centred) => {
    setUp({ ua, shell });
    renderChrome();
    const title = getComputedStyle(bar().firstElementChild!);
    expect([getComputedStyle(bar()).paddingLeft, title.fontWeight, title.position === 'absolute']).toEqual([
      inset,
      weight,
      centred,
    ]);
  });

  it('moves the window from the bar, title and filler; a double press toggles maximised', async () => {
    setUp({ ua: LINUX, shell: true });
    renderChrome();
    const regions = Array.from(document.querySelectorAll('[data-weft-drag-region]'));
    expect(regions).toHaveLength(3);
    for (const region of regions) fireEvent.mouseDown(region, { button: 0, detail: 1 });
    fireEvent.mouseDown(regions[2], { button: 0, detail: 2 });
    fireEvent.mouseDown(regions[2], { button: 2, detail: 1 });
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Maximize' }), { button: 0, detail: 1 });
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Maximize' }).firstElementChild!, { button: 0, detail: 1 });
    await waitFor(() =>
      expect(commands()).toEqual(['start_dragging', 'start_dragging', 'start_dragging', 'toggle_maximize']),
    );
  });
});

describe('ResizeHandles', () => {
  it('draws the eight strips, edges 8 short of each corner and corners above them', () => {
    setUp({ ua: LINUX, shell: true });
    renderChrome();
    const layout = strips().map((s) => [
      s.dataset.resizeDirection,
      s.style.top || '-',
      s.style.bottom || '-',
      s.style.left || '-',
      s.style.right || '-',
      s.style.width || '-',
      s.style.height || '-',
      s.style.cursor,
    ]);
    expect(layout).toEqual([
      ['North', '0px', '-', '8px', '8px', '-', '4px', 'ns-resize'],
      ['South', '-', '0px', '8px', '8px', '-', '4px', 'ns-resize'],
      ['West', '8px', '8px', '0px', '-', '4px', '-', 'ew-resize'],
      ['East', '8px', '8px', '-', '0px', '4px', '-', 'ew-resize'],
      ['NorthWest', '0px', '-', '0px', '-', '9px', '9px', 'nwse-resize'],
      ['NorthEast', '0px', '-', '-', '0px', '9px', '9px', 'nesw-resize'],
      ['SouthWest', '-', '0px', '0px', '-', '9px', '9px', 'nesw-resize'],
      ['SouthEast', '-', '0px', '-', '0px', '9px', '9px', 'nwse-resize'],
    ]);
    for (const s of strips()) expect([s.style.position, s.style.zIndex]).toEqual(['fixed', '99999']);
  });

  it('starts a resize drag on a primary press only', async () => {
    setUp({ ua: LINUX, shell: true });
    renderChrome();
    const [north, , , , , , , southEast] = strips();
    fireEvent.mouseDown(north, { button: 2 });
    const press = fireEvent.mouseDown(southEast, { button: 0 });
    expect(press).toBe(false); // default action prevented
    await waitFor(() => expect(bridge!.calls).toHaveLength(1));
    expect(bridge!.calls[0]).toEqual({
      cmd: 'plugin:window|start_resize_dragging',
      args: { label: 'main', value: 'SouthEast' },
    });
  });
});
