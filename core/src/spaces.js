// Spaces: the user's ownership categories, kept in the document's "spaces" extras namespace.
import { SAFE_ID_RE, EPOCH_ISO, isTombstone } from './document.js';
import { parseTimestamp } from './time.js';

export const DEFAULT_SPACES = [];

export const SUGGESTED_SPACES = [
  { id: 'personal', name: '私人', icon: 'user', emoji: '👤', color: 'purple', hex: '#10b981', sub: '个人社交、邮箱、网购与私密账号' },
  { id: 'work', name: '公司', icon: 'briefcase', emoji: '🏢', color: 'blue', hex: '#2563eb', sub: '企业办公、工作邮箱与团队业务账号' },
  { id: 'family', name: '家人', icon: 'heart', emoji: '👨👩👧', color: 'rose', hex: '#f59e0b', sub: '家庭宽带、父母长辈账号与共享会员' },
  { id: 'ops', name: '研发运维', icon: 'server', emoji: '🛠️', color: 'emerald', hex: '#7c3aed', sub: '服务器、数据库、SSH 与 API 密钥' },
];

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const template = (id) => SUGGESTED_SPACES.find((s) => s.id === id);

export function normalizeSpaces(list) {
  const out = [];
  if (!Array.isArray(list) || list.length === 0) return out;
  const seen = new Set();
  list.forEach((raw, index) => {
    if (!isObject(raw)) return;
    const id = typeof raw.id === 'string' && SAFE_ID_RE.test(raw.id) ? raw.id : `space_${Date.now().toString(36)}_${index}`;
    if (id === 'all' || seen.has(id)) return;
    const name = typeof raw.name === 'string' ? raw.name.trim() : '';
    if (!name || name === '全部') return;
    seen.add(id);
    const t = template(id);
    const pick = (key, fallback) => (raw[key] !== undefined && raw[key] !== null && raw[key] !== '' ? raw[key] : t ? t[key] : fallback);
    const space = {
      id,
      name,
      icon: pick('icon', 'folder-lock'),
      emoji: pick('emoji', '🗂️'),
      color: pick('color', 'blue'),
      hex: pick('hex', '#10b981'),
      sub: raw.sub !== undefined && raw.sub !== null ? raw.sub : t ? t.sub : '自定义归属分类',
      isDefault: false,
    };
    if (typeof raw.updatedAt === 'string' && raw.updatedAt !== '') {
      const ms = parseTimestamp(raw.updatedAt);
      if (!(ms < 0)) space.updatedAt = raw.updatedAt;
    }
    if (raw.recovered === true) space.recovered = true;
    out.push(space);
  });
  return out;
}

export function recoverOrphanSpaces(list, items, deleted) {
  const full = Array.isArray(list) ? list.slice() : [];
  const known = new Set(full.filter(isObject).map((s) => s.id));
  // Deleted ids come as a map of id to time (the spaces namespace) or as a plain list of ids.
  const gone = new Set(Array.isArray(deleted) ? deleted.map(String) : isObject(deleted) ? Object.keys(deleted) : []);
  const added = [];
  for (const item of Array.isArray(items) ? items : []) {
    if (!isObject(item) || isTombstone(item) || item.isDeleted) continue;
    const id = typeof item.vault === 'string' ? item.vault.trim() : '';
    if (!id || id === 'all' || known.has(id) || gone.has(id) || !SAFE_ID_RE.test(id)) continue;
    known.add(id);
    const t = template(id);
    const space = t
      ? { ...t, isDefault: false, updatedAt: EPOCH_ISO }
      : {
          id,
          name: '未命名分类 ' + id.replace(/[^A-Za-z0-9]/g, '').slice(-4),
          icon: 'folder-lock',
          emoji: '🗂️',
          color: 'blue',
          hex: '#10b981',
          sub: '从其他设备同步而来，名称缺失，可重新命名',
          isDefault: false,
          recovered: true,
          updatedAt: EPOCH_ISO,
        };
    full.push(space);
    added.push(space);
  }
  return { list: full, added };
}
