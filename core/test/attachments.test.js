import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import {
  ATTACHMENT_MAX_FILE, ATTACHMENT_MAX_TOTAL, attachmentList, vaultAttachmentBytes, checkAttachmentAdd,
  makeAttachment, attachmentBytes, formatBytes,
} from '../src/index.js';

const KiB = 1024;
const withSizes = (...sizes) => [{ id: 'x', attachments: sizes.map((size, i) => ({ id: `a${i}`, data: '', size })) }];

test('formatBytes', () => {
  const cases = [[0, '0 B'], [512, '512 B'], [1023, '1023 B'], [1024, '1.0 KB'], [10000, '9.8 KB'], [10240, '10 KB'],
    [900 * KiB, '900 KB'], [ATTACHMENT_MAX_FILE, '1.0 MB'], [ATTACHMENT_MAX_TOTAL, '2.0 MB'], [1.5 * 1048576, '1.5 MB']];
  for (const [n, want] of cases) assert.equal(formatBytes(n), want, String(n));
});

test('checkAttachmentAdd admits up to the limits exactly and names the reason otherwise', () => {
  const cases = [
    [[], 0, '文件是空的'],
    [[], -5, '文件是空的'],
    [[], ATTACHMENT_MAX_FILE, ''],
    // The file's size is rounded up, so it never reads as the limit itself.
    [[], ATTACHMENT_MAX_FILE + 1, '单个附件不能超过 1.0 MB（这个文件 1.1 MB）'],
    [[], 1100000, '单个附件不能超过 1.0 MB（这个文件 1.1 MB）'],
    [[], 1.1 * 1048576, '单个附件不能超过 1.0 MB（这个文件 1.1 MB）'],
    [[], 1.1 * 1048576 + 1, '单个附件不能超过 1.0 MB（这个文件 1.2 MB）'],
    [[], 25 * 1048576, '单个附件不能超过 1.0 MB（这个文件 25.0 MB）'],
    [withSizes(ATTACHMENT_MAX_FILE), ATTACHMENT_MAX_FILE, ''],
    [withSizes(1.5 * 1048576), 600 * KiB, '所有附件加起来不能超过 2.0 MB，现在已用 1.5 MB。附件会跟着保险箱一起同步，太大会拖慢每次同步'],
    [withSizes(900 * KiB, 900 * KiB), 900 * KiB, '所有附件加起来不能超过 2.0 MB，现在已用 1.8 MB。附件会跟着保险箱一起同步，太大会拖慢每次同步'],
  ];
  for (const [items, size, want] of cases) assert.equal(checkAttachmentAdd(items, size), want, `${size}`);
});

test('malformed entries and tombstones are ignored when listing and counting', () => {
  const items = [
    { id: 'i1', attachments: [{ id: 'a', data: 'AA==', size: 10 }, { id: 'b', size: 999 }, 'junk', null, { id: 'c', data: '', size: 'x' }] },
    { id: 'i2', tombstone: true, attachments: [{ id: 'd', data: '', size: 500 }] },
    { id: 'i3' },
  ];
  assert.deepEqual(attachmentList(items[0]).map((a) => a.id), ['a', 'c']);
  assert.deepEqual(attachmentList(items[2]), []);
  assert.equal(vaultAttachmentBytes(items), 10);
});

test('makeAttachment records name, type, size and digest; attachmentBytes gives the bytes back', async () => {
  const bytes = new Uint8Array(70000).map((_, i) => (i * 31 + 7) & 255);
  const att = await makeAttachment('scan.png', 'image/png', bytes);
  assert.match(att.id, /^att_[0-9a-z]+_[0-9a-f]{12}$/);
  assert.deepEqual([att.name, att.mime, att.size], ['scan.png', 'image/png', 70000]);
  assert.equal(att.sha256, createHash('sha256').update(bytes).digest('hex'));
  assert.ok(!Number.isNaN(Date.parse(att.addedAt)));
  assert.deepEqual(attachmentBytes(att), bytes);
  const unnamed = await makeAttachment('', '', new Uint8Array([1]));
  assert.deepEqual([unnamed.name, unnamed.mime], ['attachment', 'application/octet-stream']);
  const long = await makeAttachment('n'.repeat(300), 'm'.repeat(150), new Uint8Array([1]));
  assert.deepEqual([long.name.length, long.mime.length], [200, 100]);
});
