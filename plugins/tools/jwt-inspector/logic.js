// Reads a JWT's header and payload. The signature is shown but not checked: that needs the key.
import { base64ToBytes, utf8Decode } from '../../kit/bytes.js';

function part(seg, name) {
  try {
    return JSON.parse(utf8Decode(base64ToBytes(seg)));
  } catch {
    throw new Error(`${name}不是有效的 Base64URL 编码 JSON`);
  }
}

export function decodeJwt(token) {
  const t = String(token).trim().replace(/^Bearer\s+/i, '');
  const segs = t.split('.');
  if (segs.length !== 3 && segs.length !== 5) throw new Error('JWT 应由点号分隔的三段组成（头部.载荷.签名）');
  if (segs.length === 5) throw new Error('这是加密的 JWE 令牌，无法在没有密钥的情况下查看载荷');
  const header = part(segs[0], '头部');
  const payload = part(segs[1], '载荷');
  return { header, payload, signature: segs[2] };
}

/** The registered time claims as [claim, ISO time, note]. */
export function timeClaims(payload, nowMs = Date.now()) {
  const names = { iat: '签发时间', nbf: '生效时间', exp: '过期时间' };
  return Object.entries(names).filter(([k]) => typeof payload[k] === 'number').map(([k, label]) => {
    const ms = payload[k] * 1000;
    let note = '';
    if (k === 'exp') note = ms < nowMs ? '已过期' : '未过期';
    if (k === 'nbf' && ms > nowMs) note = '尚未生效';
    return [`${label} (${k})`, new Date(ms).toISOString(), note];
  });
}
