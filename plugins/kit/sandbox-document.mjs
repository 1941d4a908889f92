// The document every tool runs in: the frame script and the tools' style sheet inline, under a
// policy that allows the frame script (by its hash), the blob scripts it makes from the tool's
// code, inline styles and data/blob images, and nothing else: no connection, no eval, no
// frame, no form, no navigation of its own. The desktop host serves it as
// quillet://app/tool-frame.html with the same policy as a header (plus `sandbox allow-scripts`).
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kitDir = path.dirname(fileURLToPath(import.meta.url));
export const TOOL_FRAME_FILE = 'tool-frame.html';

export function frameScriptHash(script) {
  return `sha256-${crypto.createHash('sha256').update(script, 'utf8').digest('base64')}`;
}

export function toolFramePolicy(script) {
  return [`default-src 'none'`, `script-src '${frameScriptHash(script)}' blob:`, `style-src 'unsafe-inline'`,
    'img-src data: blob:', 'media-src data: blob:', 'font-src data:', `connect-src 'none'`, `worker-src 'none'`,
    `frame-src 'none'`, `object-src 'none'`, `form-action 'none'`, `base-uri 'none'`].join('; ');
}

/** The frame script as it sits in the document. */
export function frameScript() {
  return fs.readFileSync(path.join(kitDir, 'sandbox-frame.js'), 'utf8').replace(/<\/script/gi, '<\\/script');
}

/** The policy the desktop host sends with the document as a header. */
export function toolFrameHeaderPolicy() {
  return `sandbox allow-scripts; ${toolFramePolicy(frameScript())}`;
}

export function toolFrameDocument() {
  const script = frameScript();
  const css = fs.readFileSync(path.join(kitDir, 'tools_plugin_styles.css'), 'utf8');
  return `<!doctype html>
<html lang="zh-CN" data-theme="light">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="${toolFramePolicy(script)}">
<style>${css}</style>
<style>html,body{margin:0;padding:0;background:transparent;color:var(--text-primary,#0f172a);font-family:"Noto Sans CJK SC",sans-serif;font-size:14px}</style>
</head>
<body>
<div id="tool"></div>
<script>${script}</script>
</body>
</html>
`;
}
