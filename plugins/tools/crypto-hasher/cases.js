import fs from 'node:fs';
import path from 'node:path';

export default [
  { name: 'SHA-256 and SHA-1 of "abc"', steps: [{ fill: 'input', value: 'abc' }, { click: 'hash' }],
    expect: [{ role: 'hex-SHA-256', equals: 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad' }, { role: 'hex-SHA-1', equals: 'a9993e364706816aba3e25717850c26c9cd0d89d' }] },
  { name: 'HMAC-SHA-256 with a key (RFC 4231 case 2)', steps: [{ fill: 'input', value: 'what do ya want for nothing?' }, { fill: 'hmac-key', value: 'Jefe' }, { check: 'upper' }, { click: 'hash' }],
    expect: [{ role: 'hex-HMAC-SHA-256', equals: '5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843' }] },
  { name: 'a file is hashed as its bytes', steps: [{ upload: 'file', file: async (dir) => { const f = path.join(dir, 'abc.txt'); fs.writeFileSync(f, 'abc'); return f; } }],
    expect: [{ role: 'hex-SHA-256', equals: 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad' }, { role: 'source', contains: 'abc.txt（3 字节）' }] },
];
