import { createRoot } from 'react-dom/client';

function Placeholder() {
  return <div data-testid="workspace-placeholder">Lunvar</div>;
}

createRoot(document.getElementById('root')!).render(<Placeholder />);
