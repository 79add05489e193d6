// The whole page styled again 40 times, a frame apart, by an inherited custom property on the
// root: the same restyling a mirror rewrite causes, without a new style sheet.
(async () => {
  const root = document.documentElement;
  for (let i = 0; i < 40; i++) {
    root.style.setProperty('--trial-restyle', String(i));
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 20)));
  }
  root.style.removeProperty('--trial-restyle');
  return '40 restyles';
})()
