// Errors of the core carry a Chinese message for the user and, where callers must tell cases
// apart, a `code`; failures of the sync server also carry the HTTP `status`.
export function coreError(message, code, status) {
  const e = new Error(message);
  if (code !== undefined) e.code = code;
  if (status !== undefined) e.status = status;
  return e;
}
