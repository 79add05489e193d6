import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { DARK_THEME, LIGHT_THEME } from '../foundation/themes';
import { useThemeStore } from '../foundation/themeStore';
import { RootView } from './RootView';

// The workspace starts the session, the updater and the feed; these tests are about the root.
vi.mock('./WorkspaceView', () => ({ WorkspaceView: () => <div data-workspace="" /> }));

beforeEach(() => {
  window.location.hash = '#/';
  useThemeStore.getState().set(false);
});

afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
});

function rightClick(target: Element): boolean {
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

const provider = () => document.querySelector('.fui-FluentProvider') as HTMLElement;
const background = () => getComputedStyle(provider()).getPropertyValue('--colorNeutralBackground1').trim();

describe('RootView', () => {
  it('shows the title bar above the workspace', () => {
    render(<RootView />);
    const bar = document.querySelector('[data-title-bar]')!;
    const workspace = document.querySelector('[data-workspace]')!;
    expect(bar.compareDocumentPosition(workspace) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it('redirects any other route to the workspace without keeping it in the history', async () => {
    window.location.hash = '#/somewhere/else';
    const entries = window.history.length;
    render(<RootView />);
    await act(async () => {});
    expect(window.location.hash).toBe('#/');
    expect(window.history.length).toBe(entries);
    expect(document.querySelector('[data-workspace]')).not.toBeNull();
  });

  it('keeps the web view menu away except over text fields', () => {
    const view = render(<RootView />);
    document.body.insertAdjacentHTML(
      'beforeend',
      `<div id="plain"><span id="inner">x</span></div><input id="input"><textarea id="area"></textarea>
       <select id="list"><option id="option">o</option></select>
       <div contenteditable="true" id="editable"><b id="bold">x</b></div>`,
    );
    const prevented = ['plain', 'inner', 'input', 'area', 'option', 'editable', 'bold'].map((id) =>
      rightClick(document.getElementById(id)!),
    );
    expect(prevented).toEqual([true, true, false, false, false, false, false]);

    view.unmount();
    expect(rightClick(document.getElementById('plain')!)).toBe(false);
  });

  it('switches the theme at once when the flag changes', () => {
    render(<RootView />);
    expect(background()).toBe(LIGHT_THEME.colorNeutralBackground1);
    act(() => useThemeStore.getState().set(true));
    expect(background()).toBe(DARK_THEME.colorNeutralBackground1);
  });
});
