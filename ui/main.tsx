import { createRoot } from 'react-dom/client';
import { RootView } from './workspace/RootView';
import { StyleMirror } from './workspace/styleMirror';

// Before the first render, so the first rules the toolkit inserts are mirrored too.
StyleMirror.install();

createRoot(document.getElementById('root')!).render(<RootView />);
