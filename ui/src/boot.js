export function init() {}
export function start() {}
