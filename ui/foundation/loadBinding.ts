// The shell-service bindings live in their own chunks and are fetched on first use; the
// module system caches each one afterwards. A binding that fails to load rejects the call
// that needed it with the loading error.
const loaders = {
  app: () => import('./bindings/app'),
  window: () => import('./bindings/window'),
  path: () => import('./bindings/path'),
  fs: () => import('./bindings/fs'),
  dialog: () => import('./bindings/dialog'),
  sql: () => import('./bindings/sql'),
  os: () => import('./bindings/os'),
  process: () => import('./bindings/process'),
  updater: () => import('./bindings/updater'),
};

export type BindingName = keyof typeof loaders;
export type Binding<N extends BindingName> = Awaited<ReturnType<(typeof loaders)[N]>>;

export function loadBinding<N extends BindingName>(name: N): Promise<Binding<N>> {
  return loaders[name]() as Promise<Binding<N>>;
}
