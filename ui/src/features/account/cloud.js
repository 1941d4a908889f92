// The account dialogs use the session's request helper.
export { cloudRequest, sessionBase, messageOf, dataOf, isAuthExpired } from '../session/index.js';
