// @ts-check
// The item type catalogue every layer reads: the built-in types and the user's custom ones.
// Creating and deleting custom types, and the type grid, belong to the types feature.
import { state } from '../app/state.js';
import ITEM_TYPES from './item-types.json';

// The built-in types are data: one file, one type a block.
export const VAULT_ITEM_TYPES = ITEM_TYPES;
for (const t of VAULT_ITEM_TYPES) {
  for (const f of t.fields) Object.freeze(f);
  Object.freeze(t.fields);
  Object.freeze(t);
}
Object.freeze(VAULT_ITEM_TYPES);

export const UNKNOWN_ITEM_TYPE = Object.freeze({
  id: '', title: '自定义条目', col: 1, icon: 'file-text',
  badgeBg: 'bg-slate-500/15 text-slate-700 dark:text-slate-300', fields: Object.freeze([]),
});

export function getAllDesktopItemTypes() {
  const custom = Array.isArray(state.customItemTypes) ? state.customItemTypes : [];
  return [...VAULT_ITEM_TYPES, ...custom];
}

export function findItemType(typeId) {
  return getAllDesktopItemTypes().find((t) => t && t.id === typeId) || null;
}

// The definition to show an item with; unknown types get the generic "custom entry" look.
export function getItemTypeDef(typeId) {
  return findItemType(typeId) || { ...UNKNOWN_ITEM_TYPE, id: String(typeId ?? '') };
}

export function isKnownItemType(typeId) {
  return !!findItemType(typeId);
}
