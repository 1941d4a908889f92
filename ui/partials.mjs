// Markup written once and asked for by the partials with <!--@name {json}-->: the heads of the
// themed dialogs (dialog-head) and of the wide panels with a tinted icon (panel-head), the opening
// of the notice, confirmation and prompt (system-dialog), the cancel + confirm foot of a dialog
// (dialog-foot), and a details row with open and copy buttons (detail-link). The build and the
// wiring test both expand them.
const attr = (name, value) => (value ? ` ${name}="${value}"` : '');
const closeButton = (o, cls) => `<button type="button"${attr('id', o.closeId)} class="${cls}" data-action="${o.close}" title="关闭"><i data-lucide="x" class="w-4 h-4"></i></button>`;

const PARTS = {
  'dialog-head': (o) => `<div class="ql-dialog-head">
      <span${attr('id', o.badgeId)} class="ql-dialog-badge${o.badgeClass ? ` ${o.badgeClass}` : ''}">${o.badge || ''}</span>
      <div class="flex-1 min-w-0">
        <h3 id="${o.titleId}" class="ql-dialog-title">${o.title || ''}</h3>
        <p${attr('id', o.subId)} class="ql-dialog-subtitle">${o.sub || ''}</p>
      </div>
      ${closeButton(o, 'ql-dialog-x')}
    </div>`,
  'panel-head': (o) => `<div class="flex items-center gap-3 px-5 py-4 border-b border-slate-100">
      <div class="w-9 h-9 rounded-xl bg-${o.tint}-500/15 text-${o.tint}-700 flex items-center justify-center"><i data-lucide="${o.icon}" class="w-5 h-5"></i></div>
      <div class="flex-1 min-w-0">
        <h2 id="${o.titleId}" class="text-sm font-bold text-slate-800">${o.title}</h2>
        <p class="text-[11px] text-slate-500">${o.sub}</p>
      </div>
      ${closeButton(o, 'p-1.5 rounded-lg hover:bg-slate-100 text-slate-500')}
    </div>`,
  // The opening of a system dialog (app<name>Modal) down to its head; the partial closes its two
  // elements with </div></div> after the foot.
  'system-dialog': (o) => `<div id="app${o.name}Modal" data-closes-on-lock class="ql-sysmodal hidden" role="dialog" aria-modal="true" aria-labelledby="app${o.name}Title">
  <div class="ql-dialog-card">
    ${PARTS['dialog-head']({ badgeId: `app${o.name}Badge`, titleId: `app${o.name}Title`, subId: `app${o.name}Subtitle`, closeId: o.closeId, close: o.close })}`,
  'dialog-foot': (o) => `<div class="ql-dialog-foot">
      <button type="button"${attr('id', o.cancelId)} class="ql-btn ql-btn-ghost" data-action="${o.cancel}">${o.cancelText || '取消'}</button>
      <button type="button"${attr('id', o.okId)} class="ql-btn ql-btn-primary" data-action="${o.ok}">${o.okText}</button>
    </div>`,
  'detail-link': (o) => `<div class="flex items-center gap-2 py-1">
          <span class="text-[var(--text-secondary)] shrink-0">${o.label}：</span>
          <span id="${o.id}" class="ql-selectable font-mono truncate flex-1"></span>
          <button type="button" class="ql-icon-btn" data-action="${o.open}" title="打开"><i data-lucide="${o.icon}" class="w-3.5 h-3.5"></i></button>
          <button type="button" class="ql-icon-btn" data-action="${o.copy}" title="复制"><i data-lucide="copy" class="w-3.5 h-3.5"></i></button>
        </div>`,
};

export const PARTIAL_RE = /<!--@([\w-]+) (\{.*?\})-->/g;

export function expandPartials(text) {
  return text.replace(PARTIAL_RE, (m, kind, json) => {
    if (!PARTS[kind]) throw new Error(`unknown partial ${kind} in ${m}`);
    return PARTS[kind](JSON.parse(json));
  });
}
