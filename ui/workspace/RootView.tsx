import { useEffect, type ComponentType, type ReactNode } from 'react';
import { FluentProvider } from '@fluentui/react-components';
import { HashRouter, Navigate, Route, Routes } from 'react-router-dom';
import { ResizeHandles } from '../foundation/ResizeHandles';
import { TitleBar } from '../foundation/TitleBar';
import { DARK_THEME, LIGHT_THEME } from '../foundation/themes';
import { useThemeStore } from '../foundation/themeStore';
import { RenderErrorBoundary } from './RenderErrorBoundary';
import { WorkspaceView } from './WorkspaceView';

// The web view's own menu (reload, inspect...) has no place over the interface; over text
// fields it stays, for cut, copy and paste.
function suppressWebViewMenu(event: MouseEvent): void {
  const target = event.target as Node | null;
  if (!target) return;
  if (target.nodeType === Node.ELEMENT_NODE) {
    const el = target as HTMLElement;
    if (el.isContentEditable || el.closest('input, textarea, select')) return;
  }
  event.preventDefault();
}

function AppLayout() {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', height: '100%' }}>
      <TitleBar />
      <div style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>
        <RenderErrorBoundary>
          <Routes>
            <Route path="/" element={<WorkspaceView />} />
            <Route path="*" element={<Navigate to="/" replace />} />
          </Routes>
        </RenderErrorBoundary>
      </div>
    </div>
  );
}

// The page routes by its address's hash; the build's drawing of the first screen has no address.
export function RootView({ Router = HashRouter }: { Router?: ComponentType<{ children?: ReactNode }> }) {
  const dark = useThemeStore((s) => s.dark);

  useEffect(() => {
    document.addEventListener('contextmenu', suppressWebViewMenu);
    return () => document.removeEventListener('contextmenu', suppressWebViewMenu);
  }, []);

  return (
    <FluentProvider theme={dark ? DARK_THEME : LIGHT_THEME} style={{ height: '100%' }}>
      <Router>
        <AppLayout />
      </Router>
      <ResizeHandles />
    </FluentProvider>
  );
}
