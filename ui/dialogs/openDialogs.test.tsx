import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { FileStore } from '../pipeline';
import { anyDialogOpen, isEditingInProgress, registerOpenDialog, useOpenDialogRegistration } from './openDialogs';

afterEach(() => FileStore.setState({ draftRules: null }));

describe('open editing dialogs', () => {
  it('count each registration until it is undone, however often undone', () => {
    const closeSettings = registerOpenDialog('settings');
    const closeOther = registerOpenDialog('settings');
    closeSettings();
    closeSettings();
    expect(anyDialogOpen()).toBe(true);
    closeOther();
    expect(anyDialogOpen()).toBe(false);
  });

  it('are registered by the hook while open and mounted', () => {
    const { rerender, unmount } = renderHook(({ open }) => useOpenDialogRegistration('format', open), {
      initialProps: { open: false },
    });
    expect(anyDialogOpen()).toBe(false);
    rerender({ open: true });
    expect(anyDialogOpen()).toBe(true);
    rerender({ open: false });
    expect(anyDialogOpen()).toBe(false);
    rerender({ open: true });
    unmount();
    expect(anyDialogOpen()).toBe(false);
  });

  it('with a data-rules draft, editing is in progress though no dialog is open', () => {
    expect(isEditingInProgress()).toBe(false);
    FileStore.setState({ draftRules: FileStore.getState().dataRules });
    expect(isEditingInProgress()).toBe(true);
  });
});
