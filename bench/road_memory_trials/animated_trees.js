// 20 trees of 3,000 elements, each animated in as the toolkit animates (filling forwards), the
// animation ended and cancelled, then the tree removed: what the engine keeps of them.
(async () => {
  for (let i = 0; i < 20; i++) {
    const tree = document.createElement('div');
    tree.style.cssText = 'position:fixed;left:0;top:0;opacity:0.01';
    for (let j = 0; j < 3000; j++) tree.appendChild(document.createElement('div')).textContent = `row ${j} ${' '.repeat(200)}`;
    document.body.appendChild(tree);
    const animation = tree.animate([{ opacity: 0 }, { opacity: 0.01 }], { duration: 50, fill: 'forwards' });
    await animation.finished;
    animation.cancel();
    tree.remove();
  }
  return '20 animated trees';
})()
