// The style mirror's text written anew 40 times, a frame apart, as a refresh writes it; no rule
// changes (a comment at its end does), so only the rewriting itself is weighed.
(async () => {
  const mirror = document.querySelector('style[data-webkit-paint-mirror]');
  if (!mirror) return 'no mirror';
  const text = mirror.textContent;
  for (let i = 0; i < 40; i++) {
    mirror.textContent = `${text}/* ${i} */`;
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 20)));
  }
  mirror.textContent = text;
  return `40 rewrites of ${text.length} characters`;
})()
