import { useEffect, useLayoutEffect, useRef } from 'react';
import { isMacPlatform } from './environment';
import { isEditableTarget, isOverlayOpen, isWidgetNavigation, matchesBinding, type KeyBinding } from './keyBindings';

// WebKit reports the key-down that starts an input-method composition with key code 229
// but without `isComposing`.
const COMPOSITION_KEY_CODE = 229;

/**
 * Dispatches key-downs to the first binding that takes them, for as long as the calling view
 * is shown. The list may be rebuilt on every render; the latest one is always used.
 */
export function useShortcuts(bindings: KeyBinding[]): void {
  const latest = useRef(bindings);
  useLayoutEffect(() => {
    latest.current = bindings;
  });

  useEffect(() => {
    const isMac = isMacPlatform();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing || event.keyCode === COMPOSITION_KEY_CODE) return;
      if (isOverlayOpen(event.target) || isWidgetNavigation(event)) return;
      const editable = isEditableTarget(event.target);
      for (const binding of latest.current) {
        if (!matchesBinding(event, binding, isMac)) continue;
        if (editable && !binding.allowInEditable) continue;
        if (binding.when && !binding.when()) continue;
        if (binding.run(event) === false) continue;
        event.preventDefault();
        return;
      }
    };
    // Capture phase: runs before the focused element's own listeners.
    document.addEventListener('keydown', onKeyDown, true);
    return () => document.removeEventListener('keydown', onKeyDown, true);
  }, []);
}
