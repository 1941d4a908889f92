// Family sharing and emergency access screens.
(function () {
  globalThis.QuilletFamilyUI = globalThis.QuilletFamilyUI || { version: '@APP_VERSION@' };
})();
