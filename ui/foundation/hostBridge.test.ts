import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from './fakeBridge';

// The browser-file registry is page state; each test gets a fresh module and so a fresh serial.
let hb: typeof import('./hostBridge');
let bridge: FakeBridge | undefined;

beforeEach(async () => {
  vi.resetModules();
  hb = await import('./hostBridge');
});

afterEach(() => {
  bridge?.uninstall();
  bridge = undefined;
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.doUnmock('./bindings/dialog');
  document.body.innerHTML = '';
});

function shell(replies: Parameters<typeof installFakeBridge>[0] = {}) {
  bridge = installFakeBridge(replies);
  return bridge;
}

const pdf = (name: string, text = '%PDF') => new File([text], name, { type: 'application/pdf' });

describe('browser-file registry', () => {
  it('numbers registrations from 1 and encodes the name as one URI component', () => {
    expect(hb.registerBrowserFile(pdf('plan.pdf'), 'plan.pdf')).toBe('browser-file://1/plan.pdf');
    expect(hb.registerBrowserFile(pdf('plan.pdf'), 'plan.pdf')).toBe('browser-file://2/plan.pdf');
    expect(hb.registerBrowserFile(pdf('x'), "A 101/é#?(ok)!*'~.pdf")).toBe(
      "browser-file://3/A%20101%2F%C3%A9%23%3F(ok)!*'~.pdf",
    );
    expect(hb.decodedBaseName('browser-file://1/plan.pdf')).toBe('plan.pdf');
    expect(hb.decodedBaseName('browser-file://3/A%20101%2F%C3%A9%23%3F(ok)!*\'~.pdf')).toBe(
      "A 101/é#?(ok)!*'~.pdf",
    );
  });

  it('registers a name with a lone surrogate instead of throwing', () => {
    expect(hb.registerBrowserFile(pdf('x'), 'a\uD800.pdf')).toBe('browser-file://1/a%EF%BF%BD.pdf');
  });
});

describe('reading local files', () => {
  it('asks the host in the shell and turns the byte array into bytes', async () => {
    const b = shell({ read_local_file: [37, 80, 68, 70], file_size: 4 });
    expect(await hb.readLocalFile('/d/a.pdf')).toEqual(new Uint8Array([37, 80, 68, 70]));
    expect(await hb.getLocalFileSize('/d/a.pdf')).toBe(4);
    expect(b.calls).toEqual([
      { cmd: 'read_local_file', args: { path: '/d/a.pdf' } },
      { cmd: 'file_size', args: { path: '/d/a.pdf' } },
    ]);
  });

  it("passes the host's error text through unchanged", async () => {
    shell({
      read_local_file: () => {
        throw 'Failed to read file: Is a directory (os error 21)';
      },
    });
    await expect(hb.readLocalFile('/d')).rejects.toBe('Failed to read file: Is a directory (os error 21)');
  });

  it('serves a browser-file path from the registry even inside the shell', async () => {
    const b = shell();
    const path = hb.registerBrowserFile(pdf('a.pdf', 'hello'), 'a.pdf');
    expect(new TextDecoder().decode(await hb.readLocalFile(path))).toBe('hello');
    expect(await hb.getLocalFileSize(path)).toBe(5);
    expect(await hb.localFileExists(path)).toBe(true);
    expect(b.calls).toEqual([]);
  });

  it('refuses native paths in a plain browser', async () => {
    await expect(hb.readLocalFile('/d/a.pdf')).rejects.toBe('File not found: /d/a.pdf');
    await expect(hb.getLocalFileSize('/d/a.pdf')).rejects.toBe('File not found: /d/a.pdf');
    await expect(hb.uploadLocalFile('/d/a.pdf', 'https://b.x/', 'application/pdf')).rejects.toBe(
      'File not found: /d/a.pdf',
    );
    expect(await hb.localFileExists('/d/a.pdf')).toBe(false);
    expect(await hb.localFileExists('browser-file://9/none.pdf')).toBe(false);
  });
});

describe('localFileExists in the shell', () => {
  it.each([
    ['exists', () => true, true],
    ['missing', () => false, false],
    [
      'refused by the scope',
      () => {
        throw 'forbidden path: /etc/x';
      },
      false,
    ],
  ])('%s', async (_name, reply, expected) => {
    const b = shell({ 'plugin:fs|exists': reply });
    expect(await hb.localFileExists('/etc/x')).toBe(expected);
    expect(b.calls).toEqual([{ cmd: 'plugin:fs|exists', args: { path: '/etc/x' } }]);
  });
});

describe('uploadLocalFile in the shell', () => {
  it('runs the host command and reports completion once, after success', async () => {
    const b = shell({ upload_file: null });
    const progress = vi.fn();
    await hb.uploadLocalFile('/d/a.pdf', 'https://b.s3.amazonaws.com/k', 'application/pdf', progress);
    expect(b.calls).toEqual([
      {
        cmd: 'upload_file',
        args: { path: '/d/a.pdf', url: 'https://b.s3.amazonaws.com/k', contentType: 'application/pdf' },
      },
    ]);
    expect(progress.mock.calls).toEqual([[1]]);
  });

  it('reports no progress when the host fails', async () => {
    shell({
      upload_file: () => {
        throw 'S3 403: denied';
      },
    });
    const progress = vi.fn();
    await expect(hb.uploadLocalFile('/d/a.pdf', 'https://x', 'application/pdf', progress)).rejects.toBe(
      'S3 403: denied',
    );
    expect(progress).not.toHaveBeenCalled();
  });
});

class FakeXhr {
  static last: FakeXhr | undefined;
  method = '';
  url = '';
  headers: Record<string, string> = {};
  body: unknown;
  status = 0;
  statusText = '';
  upload: { onprogress: ((e: { lengthComputable: boolean; loaded: number; total: number }) => void) | null } = {
    onprogress: null,
  };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  ontimeout: (() => void) | null = null;
  onabort: (() => void) | null = null;
  constructor() {
    FakeXhr.last = this;
  }
  open(method: string, url: string) {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: unknown) {
    this.body = body;
  }
  progress(loaded: number, total: number, lengthComputable = true) {
    this.upload.onprogress?.({ lengthComputable, loaded, total });
  }
  finish(status: number, statusText = '') {
    this.status = status;
    this.statusText = statusText;
    this.onload?.();
  }
}

describe('uploadLocalFile in a browser', () => {
  const domain = __OBJECT_STORE_DOMAIN__;
  const url = `https://bucket.${domain}/key?X-Amz-Signature=abc`;

  beforeEach(() => {
    FakeXhr.last = undefined;
    vi.stubGlobal('XMLHttpRequest', FakeXhr);
  });

  async function started(progress?: (f: number) => void) {
    const file = pdf('a.pdf', 'x'.repeat(1000));
    const path = hb.registerBrowserFile(file, 'a.pdf');
    const done = hb.uploadLocalFile(path, url, 'application/pdf', progress);
    await vi.waitFor(() => expect(FakeXhr.last).toBeDefined());
    return { xhr: FakeXhr.last!, done, file };
  }

  it('PUTs the file with only its content type and reports each whole percent once', async () => {
    const progress = vi.fn();
    const { xhr, done, file } = await started(progress);
    expect([xhr.method, xhr.url, xhr.headers, xhr.body]).toEqual(['PUT', url, { 'Content-Type': 'application/pdf' }, file]);
    xhr.progress(100, 1000);
    xhr.progress(104, 1000);
    xhr.progress(109, 1000);
    xhr.progress(500, 0, false);
    xhr.progress(333, 1000);
    xhr.progress(1000, 1000);
    xhr.finish(200, 'OK');
    await done;
    expect(progress.mock.calls).toEqual([[0.1], [0.333], [1]]);
  });

  it('completes on any 2xx status without a callback', async () => {
    const { xhr, done } = await started();
    xhr.progress(10, 1000);
    xhr.finish(204);
    await expect(done).resolves.toBeUndefined();
  });

  it.each([
    ['an error status', (x: FakeXhr) => x.finish(403, 'Forbidden'), 'Upload 403 Forbidden'],
    ['a redirect status', (x: FakeXhr) => x.finish(301, 'Moved Permanently'), 'Upload 301 Moved Permanently'],
    ['a network failure', (x: FakeXhr) => x.onerror?.(), 'Upload network error'],
    ['a time-out', (x: FakeXhr) => x.ontimeout?.(), 'Upload timed out'],
  ])('fails on %s', async (_name, end, text) => {
    const { xhr, done } = await started();
    end(xhr);
    await expect(done).rejects.toBe(text);
  });

  it.each([
    [`http://bucket.${domain}/key`, 'refusing non-https upload URL'],
    [`https://${domain}/key`, `refusing upload to unexpected host: Some("${domain}")`],
    [`https://evil${domain}/key`, `refusing upload to unexpected host: Some("evil${domain}")`],
    ['https://collector.example/key', 'refusing upload to unexpected host: Some("collector.example")'],
    [`https://bucket.${domain}@collector.example/key`, 'refusing upload to unexpected host: Some("collector.example")'],
    [`https://bucket.${domain}.example/key`, `refusing upload to unexpected host: Some("bucket.${domain}.example")`],
  ])('refuses %s before sending anything', async (target, text) => {
    const path = hb.registerBrowserFile(pdf('a.pdf'), 'a.pdf');
    await expect(hb.uploadLocalFile(path, target, 'application/pdf')).rejects.toBe(text);
    expect(FakeXhr.last).toBeUndefined();
  });

  it('refuses a URL that does not parse', async () => {
    const path = hb.registerBrowserFile(pdf('a.pdf'), 'a.pdf');
    await expect(hb.uploadLocalFile(path, 'not a url', 'application/pdf')).rejects.toMatch(/^invalid upload URL: /);
    expect(FakeXhr.last).toBeUndefined();
  });

  it('accepts the object store domain in any letter case', () => {
    expect(() => hb.checkUploadUrl(`HTTPS://Bucket.${domain.toUpperCase()}/k`)).not.toThrow();
  });
});

describe('pickPdfFiles', () => {
  it.each([
    [null, []],
    ['/d/a.pdf', ['/d/a.pdf']],
    [['/d/a.pdf', '/d/b.pdf'], ['/d/a.pdf', '/d/b.pdf']],
  ])('opens the PDF dialog in the shell (answer %j)', async (answer, paths) => {
    const b = shell({ 'plugin:dialog|open': answer });
    expect(await hb.pickPdfFiles()).toEqual(paths);
    expect(b.calls).toEqual([
      {
        cmd: 'plugin:dialog|open',
        args: {
          multiple: true,
          filters: [
            { name: 'PDF Files', extensions: ['pdf'] },
            { name: 'All Files', extensions: ['*'] },
          ],
        },
      },
    ]);
  });

  it('fails with the loading error when the dialog binding cannot be loaded', async () => {
    vi.doMock('./bindings/dialog', () => {
      throw new Error('Failed to fetch dynamically imported module');
    });
    vi.resetModules();
    hb = await import('./hostBridge');
    const b = shell({ 'plugin:dialog|open': null });
    const err = await hb.pickPdfFiles().then(
      () => undefined,
      (e: Error) => e,
    );
    // The module system wraps a factory's error; the original rides along as the cause.
    expect(String((err as Error & { cause?: unknown })?.cause)).toContain('Failed to fetch dynamically imported module');
    expect(b.calls).toEqual([]);
  });

  function chooser(): HTMLInputElement {
    const input = document.body.querySelector<HTMLInputElement>('input[type=file]');
    if (!input) throw new Error('no file chooser');
    return input;
  }

  it('registers the chosen files in order from a hidden chooser in a browser', async () => {
    const picked = hb.pickPdfFiles();
    const input = chooser();
    expect([input.accept, input.multiple, input.style.display]).toEqual(['application/pdf,.pdf', true, 'none']);
    Object.defineProperty(input, 'files', { value: [pdf('b b.pdf', 'bb'), pdf('a.pdf')] });
    input.dispatchEvent(new Event('change'));
    const paths = await picked;
    expect(paths).toEqual(['browser-file://1/b%20b.pdf', 'browser-file://2/a.pdf']);
    expect(await hb.getLocalFileSize(paths[0])).toBe(2);
    expect(document.body.querySelector('input')).toBeNull();
  });

  it('answers no files when the browser chooser is cancelled', async () => {
    const picked = hb.pickPdfFiles();
    chooser().dispatchEvent(new Event('cancel'));
    expect(await picked).toEqual([]);
    expect(document.body.querySelector('input')).toBeNull();
  });
});

describe('pickOutputFolder', () => {
  it.each([
    ['/home/u/out', '/home/u/out'],
    [null, null],
  ])('opens a directory dialog in the shell (answer %j)', async (answer, folder) => {
    const b = shell({ 'plugin:dialog|open': answer });
    expect(await hb.pickOutputFolder()).toBe(folder);
    expect(b.calls).toEqual([{ cmd: 'plugin:dialog|open', args: { directory: true, multiple: false, title: 'Output Folder' } }]);
  });

  it.each([
    ['/home/u/out', { defaultPath: '/home/u/out' }],
    [null, {}],
    ['', {}],
  ])('opens in the current folder %j, else where the host chooses (home)', async (current, where) => {
    const b = shell({ 'plugin:dialog|open': null });
    await hb.pickOutputFolder(current);
    expect(b.calls[0].args).toEqual({ directory: true, multiple: false, title: 'Output Folder', ...where });
  });

  it('answers "Downloads" in a browser without opening anything', async () => {
    expect(await hb.pickOutputFolder()).toBe('Downloads');
    expect(document.body.children.length).toBe(0);
  });
});

describe('reveal and open', () => {
  it.each([
    [true, '/d/a.pdf', true],
    [true, '', false],
    [true, undefined, false],
    [true, null, false],
    [true, 'browser-file://1/a.pdf', false],
    [false, '/d/a.pdf', false],
  ])('canRevealPath (shell %s, %j) is %s', (inShell, path, expected) => {
    if (inShell) shell();
    expect(hb.canRevealPath(path)).toBe(expected);
  });

  it('runs the host commands for a revealable path', async () => {
    const b = shell({ reveal_in_file_manager: null, open_path_external: null });
    await hb.revealInFileManager('/d/a.pdf');
    await hb.openPathExternal('/d/a.pdf');
    expect(b.calls).toEqual([
      { cmd: 'reveal_in_file_manager', args: { path: '/d/a.pdf' } },
      { cmd: 'open_path_external', args: { path: '/d/a.pdf' } },
    ]);
  });

  it('refuses before calling the host', async () => {
    const b = shell({ reveal_in_file_manager: null, open_path_external: null });
    await expect(hb.revealInFileManager('')).rejects.toBe('Not available in this environment');
    await expect(hb.openPathExternal('browser-file://1/a.pdf')).rejects.toBe('Not available in this environment');
    b.uninstall();
    await expect(hb.revealInFileManager('/d/a.pdf')).rejects.toBe('Not available in this environment');
    expect(b.calls).toEqual([]);
  });

  it("passes the host's failure through", async () => {
    shell({
      open_path_external: () => {
        throw 'open failed: No such file or directory (os error 2)';
      },
    });
    await expect(hb.openPathExternal('/d/a.pdf')).rejects.toBe('open failed: No such file or directory (os error 2)');
  });

  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', 'Reveal in Finder'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'Show in Folder'],
  ])('labels the reveal entry for %s', (ua, label) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ua);
    expect(hb.revealMenuLabel()).toBe(label);
  });

  it('opens a target with the system through the open service', async () => {
    const b = shell({ 'plugin:shell|open': null });
    await hb.openWithSystem('https://lunvar.app/usage');
    expect(b.calls).toEqual([{ cmd: 'plugin:shell|open', args: { path: 'https://lunvar.app/usage' } }]);
    b.uninstall();
    await expect(hb.openWithSystem('/d')).rejects.toBe('Not available in this environment');
  });
});

describe('addresses and names', () => {
  it('addresses a local file through the asset protocol, the whole path encoded', () => {
    expect(hb.localFileUrl('/home/u/A 101#2?.pdf')).toBe('asset://localhost/%2Fhome%2Fu%2FA%20101%232%3F.pdf');
  });

  it.each([
    ['/Users/a/A-101.pdf', 'A-101.pdf'],
    ['C:\\Sheets\\A-101.pdf', 'A-101.pdf'],
    ['C:\\Sheets/mixed\\B.pdf', 'B.pdf'],
    ['/Users/a/Plan%20A.pdf', 'Plan%20A.pdf'],
    ['/Users/a/folder/', '/Users/a/folder/'],
    ['C:\\Sheets\\', 'C:\\Sheets\\'],
    ['plain.pdf', 'plain.pdf'],
    ['', ''],
    ['browser-file://3/A%20101.pdf', 'A 101.pdf'],
    ['browser-file://4/Plan%2520A.pdf', 'Plan%20A.pdf'],
    ['browser-file://5/Plan%ZZ.pdf', 'Plan%ZZ.pdf'],
    ['browser-file://6/%E0%A4%A.pdf', '%E0%A4%A.pdf'],
  ])('decodedBaseName(%j) is %j', (path, name) => {
    expect(hb.decodedBaseName(path)).toBe(name);
  });
});
