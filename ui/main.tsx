import { createRoot } from 'react-dom/client';
import { FirstScreenTakeover } from './workspace/FirstScreenTakeover';
import { RootView } from './workspace/RootView';
import { StyleMirror } from './workspace/styleMirror';
import { preloadPartsAfterFirstPaint } from './workspace/lazyParts';

// Before the first render, so the first rules the toolkit inserts are mirrored too.
StyleMirror.install();

createRoot(document.getElementById('root')!).render(
  <FirstScreenTakeover>
    <RootView />
  </FirstScreenTakeover>,
);
void preloadPartsAfterFirstPaint();
