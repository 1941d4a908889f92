// The form filler. It is injected into the top frame of the chosen tab as one self-contained
// function (the browser serialises it), so it must not refer to anything outside itself.
//
// payload: { id, username, password, totp, autoSubmit, stage, expiresMs, origins }
//   stage   what earlier pages of this tab already did: "new", "user" (the user name was
//           submitted on its own), "otp" (the password went in; only a one-time code is left)
//   origins the page origins this hand-off belongs to; anything else is left alone
export function fillLoginForm(payload) {
  const api = globalThis.browser ?? globalThis.chrome;
  const KEY = '__quilletCompanionFill';
  if (!Array.isArray(payload.origins) || !payload.origins.includes(window.location.origin)) return 'wrong-origin';
  const previous = window[KEY];
  if (previous && previous.id === payload.id) return previous.state.finished ? 'done' : 'running';
  if (previous) previous.cancel();

  // Drop our fragment parameter from the address bar; the page's own fragment stays.
  try {
    const { hash } = window.location;
    if (hash.includes('ql_autofill')) {
      const rest = hash.slice(1).split('&').filter((p) => !p.startsWith('ql_autofill=') && p !== 'ql_autofill');
      const bare = window.location.href.slice(0, window.location.href.indexOf('#'));
      window.history.replaceState(window.history.state, '', rest.length && rest.join('&') ? `${bare}#${rest.join('&')}` : bare);
    }
  } catch { /* a page that forbids it keeps its address */ }

  const state = {
    userDone: payload.stage === 'user' || payload.stage === 'otp',
    passDone: payload.stage === 'otp',
    otpDone: false,
    finished: false,
  };
  const USER_WORDS = /user|login|e-?mail|account|identifier|phone|mobile|账号|帳號|账户|用户|用戶|邮箱|郵箱|手机|手機/i;
  const OTP_WORDS = /one[-_ ]?time|otp|totp|2fa|mfa|two[-_ ]?factor|verification|verify|auth(entication|enticator)?[-_ ]?code|security[-_ ]?code|动态码|动态口令|验证码|驗證碼|校验码|两步|二次验证/i;
  const NOT_USER = /search|captcha|coupon|promo|zip|postal|验证码|搜索/i;
  const SUBMIT_WORDS = /log ?in|sign ?in|next|continue|submit|verify|登录|登錄|登入|下一步|继续|繼續|确定|確定|验证|提交/i;

  // This document and the documents of its same-origin frames; cross-origin frames are not
  // reachable from here and are never filled.
  function documents() {
    const out = [];
    const walk = (doc, depth) => {
      out.push(doc);
      if (depth > 5) return;
      for (const frame of doc.querySelectorAll('iframe, frame')) {
        let inner = null;
        try { inner = frame.contentDocument; } catch { inner = null; }
        if (inner && inner.defaultView && inner.defaultView.origin === window.origin) walk(inner, depth + 1);
      }
    };
    walk(document, 0);
    return out;
  }

  // Inputs of a document including those inside open shadow roots (web components). Closed
  // shadow roots are invisible to any script of the page's and to us.
  function inputsOf(root, out = [], depth = 0) {
    for (const el of root.querySelectorAll('*')) {
      if (el.tagName === 'INPUT') out.push(el);
      if (el.shadowRoot && depth < 8) inputsOf(el.shadowRoot, out, depth + 1);
    }
    return out;
  }

  function visible(el) {
    if (el.disabled || el.readOnly || el.type === 'hidden') return false;
    if (!el.getClientRects().length) return false;
    const style = el.ownerDocument.defaultView.getComputedStyle(el);
    return style.visibility !== 'hidden' && style.display !== 'none';
  }

  function describe(el) {
    const parts = [el.name, el.id, el.getAttribute('autocomplete'), el.getAttribute('placeholder'), el.getAttribute('aria-label')];
    for (const label of el.labels || []) parts.push(label.textContent);
    const by = el.getAttribute('aria-labelledby');
    const root = el.getRootNode();
    if (by) for (const id of by.split(/\s+/)) parts.push((root.getElementById ? root : el.ownerDocument).getElementById(id)?.textContent);
    return parts.filter(Boolean).join(' ');
  }

  const autocomplete = (el) => (el.getAttribute('autocomplete') || '').toLowerCase();
  const TEXTUAL = new Set(['text', 'email', 'tel', 'number', '']);

  const SIGNUP_WORDS = /sign[-_ ]?up|register|registration|create[-_ ]?account|new[-_ ]?account|join|注册|註冊|创建账号|創建帳號|新账号|新帐号/i;

  // A field that asks for a one-time code, whatever its type: such a field never gets the
  // account password, even when it is a password box.
  function codeScore(el) {
    const ac = autocomplete(el);
    if (ac.includes('one-time-code')) return 100;
    if (ac.includes('current-password') || ac.includes('new-password') || /\busername\b/.test(ac)) return 0;
    if (OTP_WORDS.test(describe(el))) return 60;
    const numeric = (el.getAttribute('inputmode') || '').toLowerCase() === 'numeric' || el.getAttribute('pattern') === '[0-9]*';
    const max = el.maxLength;
    if (max === 1) return 50; // one box per digit
    if (numeric && max > 0 && max <= 8) return 50;
    return 0;
  }

  function formText(el) {
    const f = el.form;
    if (!f) return '';
    const buttons = [...f.querySelectorAll('button, input[type=submit]')].map((b) => b.textContent || b.value || '');
    return [f.id, f.name, f.getAttribute('action'), f.getAttribute('aria-label'), ...buttons].filter(Boolean).join(' ');
  }

  function scan() {
    const inputs = [];
    for (const doc of documents()) for (const el of inputsOf(doc)) if (visible(el)) inputs.push(el);
    const codes = new Set(inputs.filter((el) => (el.type === 'password' || TEXTUAL.has(el.type)) && codeScore(el) > 0));
    const passwords = inputs.filter((el) => el.type === 'password' && !codes.has(el));
    // A form for a new password (sign-up, change): a "new-password" field, a confirmation
    // field beside it, or a form that says it registers. It gets no stored password.
    const newPasswordForm = (pw) => {
      if (autocomplete(pw).includes('current-password')) return false;
      if (autocomplete(pw).includes('new-password')) return true;
      const siblings = passwords.filter((o) => o.form === pw.form);
      if (siblings.length > 1) return true;
      return SIGNUP_WORDS.test(formText(pw));
    };
    const pass = passwords.find((el) => autocomplete(el).includes('current-password'))
      || passwords.find((el) => !newPasswordForm(el)) || null;
    const signUp = !pass && passwords.length > 0;

    let otp = null;
    let otpScore = 0;
    for (const el of codes) {
      const score = codeScore(el);
      if (score > otpScore) { otp = el; otpScore = score; }
    }

    const textual = inputs.filter((el) => TEXTUAL.has(el.type) && !codes.has(el));
    let user = null;
    let userScore = 0;
    for (const el of textual) {
      const ac = autocomplete(el);
      const text = describe(el);
      let score = 0;
      if (/\busername\b/.test(ac)) score = 100;
      else if (/\bemail\b/.test(ac)) score = 90;
      else if (el.type === 'email') score = 70;
      else if (USER_WORDS.test(text) && !NOT_USER.test(text)) score = 50;
      // The text field right before the password field is its user name on most forms.
      if (pass && el.form === pass.form && (el.compareDocumentPosition(pass) & Node.DOCUMENT_POSITION_FOLLOWING)) score += 30;
      if (NOT_USER.test(text) && score < 90) score = 0;
      if (score > userScore) { user = el; userScore = score; }
    }
    // Without a password field beside it, only a clearly named user name field counts; on a
    // sign-up form the user name is not ours to give either.
    if ((!pass && userScore < 50) || signUp) user = null;
    return { user, pass, otp };
  }

  function setValue(el, value) {
    const view = el.ownerDocument.defaultView;
    el.focus({ preventScroll: true });
    // Controlled inputs of script frameworks watch the value property; the prototype's own
    // setter changes the value underneath them, and the events let them take it over.
    const setter = Object.getOwnPropertyDescriptor(view.HTMLInputElement.prototype, 'value')?.set;
    if (setter) setter.call(el, value);
    else el.value = value;
    el.dispatchEvent(new view.InputEvent('input', { bubbles: true, composed: true, inputType: 'insertText', data: value }));
    el.dispatchEvent(new view.Event('change', { bubbles: true }));
  }

  // Codes split over one box per digit are filled box by box.
  function fillCode(el, code) {
    if (el.maxLength === 1) {
      const scope = el.form || el.parentElement?.parentElement || el.getRootNode();
      const boxes = [...scope.querySelectorAll('input')].filter((b) => b.maxLength === 1 && visible(b));
      if (boxes.length === code.length) {
        boxes.forEach((b, i) => setValue(b, code[i]));
        return boxes[boxes.length - 1];
      }
    }
    setValue(el, code);
    return el;
  }

  function submitButton(field) {
    const usable = (b) => visible(b) && !b.disabled && b.getAttribute('aria-disabled') !== 'true';
    const form = field.form;
    if (form) {
      const explicit = [...form.querySelectorAll('button, input[type=submit], input[type=image]')]
        .filter((b) => (b.tagName === 'BUTTON' ? (b.getAttribute('type') || 'submit').toLowerCase() === 'submit' : true));
      const named = explicit.find((b) => usable(b) && SUBMIT_WORDS.test(b.textContent || b.value || ''));
      return named || explicit.find(usable) || null;
    }
    // No form: the nearest button whose text says what it does.
    let scope = field.parentElement;
    for (let i = 0; scope && i < 6; i++, scope = scope.parentElement) {
      const b = [...scope.querySelectorAll('button, [role=button], input[type=submit], input[type=button]')]
        .find((c) => usable(c) && SUBMIT_WORDS.test(c.textContent || c.value || c.getAttribute('aria-label') || ''));
      if (b) return b;
    }
    return null;
  }

  // Frameworks enable their buttons once they have seen the input: give them a moment.
  function submit(field, tries = 0) {
    if (!payload.autoSubmit || state.cancelled) return;
    const button = submitButton(field);
    if (button) { button.click(); return; }
    if (tries < 20 && !field.form) { setTimeout(() => submit(field, tries + 1), 100); return; }
    if (field.form) {
      if (typeof field.form.requestSubmit === 'function') field.form.requestSubmit();
      else field.form.submit();
    }
  }

  function report(stage) {
    try { api.runtime.sendMessage({ type: 'ql-fill-progress', id: payload.id, stage }).catch(() => {}); } catch { /* extension reloaded */ }
  }

  const started = Date.now();
  function attempt() {
    if (state.finished || state.stopped) return;
    if (Date.now() > payload.expiresMs) { stop(); return; }
    const { user, pass, otp } = scan();
    const wantsCode = !!payload.totp;
    if (!state.passDone && pass && payload.password) {
      if (user && payload.username && user.value !== payload.username) setValue(user, payload.username);
      setValue(pass, payload.password);
      state.passDone = true;
      state.userDone = true;
      let last = pass;
      if (otp && wantsCode) { last = fillCode(otp, payload.totp); state.otpDone = true; }
      report(!wantsCode || state.otpDone ? 'done' : 'otp');
      setTimeout(() => submit(otp && state.otpDone ? last : pass), 0);
    } else if (!state.userDone && !pass && user && payload.username) {
      setValue(user, payload.username);
      state.userDone = true;
      if (!payload.password) {
        report('done');
      } else {
        report('user');
      }
      setTimeout(() => submit(user), 0);
    } else if (wantsCode && !state.otpDone && otp && !pass && (state.passDone || !user)) {
      // A page that asks only for the code: after the password page, or on its own.
      const last = fillCode(otp, payload.totp);
      state.otpDone = true;
      state.passDone = true;
      state.userDone = true;
      report('done');
      setTimeout(() => submit(last), 0);
    }
    const complete = (state.passDone || (!payload.password && state.userDone)) && (!wantsCode || state.otpDone);
    if (complete) { state.finished = true; stop(); return; }
    // The tab in front was meant now: when it has nothing to fill after a few looks, say so
    // instead of waiting for a page the user did not ask for.
    const nothingYet = !state.userDone && !state.passDone && !state.otpDone;
    if (nothingYet && (payload.mode === 'popup' || (payload.mode === 'fill_active_tab' && Date.now() - started > 3000))) {
      report('no-form');
      stop();
    }
  }

  // Two-step pages and late frames show their fields after load: look again on every change of
  // the page and on a slow tick (frame contents do not reach the observer), until the hand-off
  // has expired.
  const observer = new MutationObserver(() => attempt());
  observer.observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['style', 'class', 'hidden', 'type'] });
  const timer = setInterval(attempt, 400);
  function stop() {
    state.stopped = true;
    observer.disconnect();
    clearInterval(timer);
  }
  // A newer hand-off for this page replaces this one, pending submits included.
  const cancel = () => { state.cancelled = true; stop(); };
  // Stays after the end: loading the page again is a new document, and only that may start over.
  window[KEY] = { id: payload.id, state, stop, cancel };
  attempt();
  if (payload.mode === 'popup') return state.passDone || state.userDone ? 'done' : 'no-form';
  return state.finished ? 'done' : 'watching';
}
