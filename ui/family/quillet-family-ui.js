// Family sharing and emergency access screens.
(function () {
  globalThis.QuilletFamilyUI = globalThis.QuilletFamilyUI || { version: '2.5.27' };
})();
