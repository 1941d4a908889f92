// @ts-check
// Space rules shared by every area: the id form items refer to, the preset spaces that
// always exist unless deleted, and the display name of a space.
import { state, DEFAULT_CUSTOM_VAULTS } from '../app/state.js';
import { readStoredJson, writeStoredJson } from '../app/storage.js';

const DELETED_KEY = 'tarnwick_deleted_builtin_spaces';
export const PRESET_IDS = DEFAULT_CUSTOM_VAULTS.map((v) => v.id);

export function normalizeVaultCategoryId(space, legacySpace) {
  if (space && typeof space === 'object') return normalizeVaultCategoryId(space.vault, space.space);
  // No list of the two per call: every item read or checked at a save comes through here.
  let id = space === undefined || space === null ? '' : String(space).trim();
  if (!id) id = legacySpace === undefined || legacySpace === null ? '' : String(legacySpace).trim();
  if (!id || id === 'all' || id === 'default') return '';
  if (id === 'company') return 'work';
  return id;
}

export function ensureDefaultSpacesPresent(list, deletedIds) {
  const deleted = new Set(Array.isArray(deletedIds) ? deletedIds.map(String) : []);
  const byId = new Map();
  const otherOrder = [];
  for (const entry of Array.isArray(list) ? list : []) {
    if (!entry || typeof entry !== 'object' || Array.isArray(entry) || !entry.id) continue;
    const id = normalizeVaultCategoryId(String(entry.id));
    const name = String(entry.name ?? '').trim();
    if (!id || !name || name === '全部') continue;
    if (byId.has(id)) continue;
    byId.set(id, { ...entry, id, name, isDefault: false });
    if (!PRESET_IDS.includes(id)) otherOrder.push(id);
  }
  const out = [];
  for (const preset of DEFAULT_CUSTOM_VAULTS) {
    if (byId.has(preset.id)) out.push(byId.get(preset.id));
    else if (!deleted.has(preset.id)) out.push({ ...preset });
  }
  for (const id of otherOrder) out.push(byId.get(id));
  return out;
}

export function getSpaceDisplayName(id) {
  const nid = normalizeVaultCategoryId(id);
  if (!nid) return '未归类';
  const space = (state.customVaults || []).find((v) => v && v.id === nid);
  if (space) {
    const full = String(space.name || '');
    const short = full.replace(/保险库|保管库|私密库|高管库/g, '').trim();
    return short || full;
  }
  const known = { personal: '私人', work: '公司', company: '公司', family: '家人', ops: '研发运维', finance: '金融资产' };
  return known[String(id).trim()] || known[nid] || String(id);
}

// ---- deleted presets mirror -----------------------------------------------------------

export function readDeletedBuiltinSpaces() {
  return readStoredJson(DELETED_KEY, [], Array.isArray).filter((x) => typeof x === 'string');
}

export function writeDeletedBuiltinSpaces(ids) {
  writeStoredJson(DELETED_KEY, ids);
}
