import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../foundation/fakeBridge';
import { saveAsPdf, sanitizeSaveName } from './saveAsPdf';

describe('sanitizeSaveName', () => {
  it.each([
    ['A101: "Plan"/Level 2.pdf', 'A101_ _Plan__Level 2.pdf'],
    ['a<b>c|d?e*f\\g.pdf', 'a_b_c_d_e_f_g.pdf'],
    ['???', '___'],
    ['   ', 'Untitled'],
    ['', 'Untitled'],
    ['  Site \t plan\n\nnorth  .PDF ', 'Site plan north .PDF'],
  ])('%j → %j', (name, expected) => {
    expect(sanitizeSaveName(name)).toBe(expected);
  });
});

describe('saveAsPdf', () => {
  let bridge: FakeBridge | undefined;
  afterEach(() => {
    bridge?.uninstall();
    bridge = undefined;
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  const bytes = new Uint8Array([0x25, 0x50, 0x44, 0x46]);

  it('offers the cleaned name in the save dialog and writes the bytes to the chosen path', async () => {
    bridge = installFakeBridge({ 'plugin:dialog|save': '/home/ann/out/A101.pdf', 'plugin:fs|write_file': null });
    expect(await saveAsPdf('A101: Plan?.pdf', bytes)).toBe('/home/ann/out/A101.pdf');
    expect(bridge.calls).toEqual([
      { cmd: 'plugin:dialog|save', args: { defaultPath: 'A101_ Plan_.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] } },
      { cmd: 'plugin:fs|write_file', args: { path: '/home/ann/out/A101.pdf', data: 'JVBERg==' } },
    ]);
  });

  it('writes nothing and answers null when the dialog is cancelled', async () => {
    bridge = installFakeBridge({ 'plugin:dialog|save': null });
    expect(await saveAsPdf('A101.pdf', bytes)).toBeNull();
    expect(bridge.calls.map((c) => c.cmd)).toEqual(['plugin:dialog|save']);
  });

  it('rejects when the write fails', async () => {
    bridge = installFakeBridge({
      'plugin:dialog|save': '/ro/A101.pdf',
      'plugin:fs|write_file': () => {
        throw 'Permission denied (os error 13)';
      },
    });
    await expect(saveAsPdf('A101.pdf', bytes)).rejects.toBe('Permission denied (os error 13)');
  });

  it('downloads under the name as given in a plain browser and releases the address later', async () => {
    vi.useFakeTimers();
    const created = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:pdf-1');
    const revoked = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const clicked: Array<{ href: string; download: string; attached: boolean }> = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download, attached: this.isConnected });
    });

    expect(await saveAsPdf('A101: Plan?.pdf', bytes)).toBe('A101: Plan?.pdf');
    const blob = created.mock.calls[0][0] as Blob;
    expect(blob.type).toBe('application/pdf');
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(bytes);
    expect(clicked).toEqual([{ href: 'blob:pdf-1', download: 'A101: Plan?.pdf', attached: true }]);
    expect(document.querySelector('a[download]')).toBeNull();
    expect(revoked).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1000);
    expect(revoked).toHaveBeenCalledWith('blob:pdf-1');
  });
});
