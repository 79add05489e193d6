// The keyboard's shortcuts dialog opened (F1) and closed (Escape) ten times.
(async () => {
  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const dialog = () => document.querySelector('[role="dialog"]');
  for (let i = 0; i < 10; i++) {
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'F1', bubbles: true }));
    for (let k = 0; k < 40 && !dialog(); k++) await wait(50);
    if (!dialog()) return `no dialog at ${i}`;
    await wait(600);
    (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    for (let k = 0; k < 40 && dialog(); k++) await wait(50);
    await wait(300);
  }
  return '10 dialogs';
})()
