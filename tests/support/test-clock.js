// The time page tests run at. Every page starts on a clock set to this frame (see page-test.js),
// and the sync servers those tests start read the same frame through --test-clock, so what the
// page stamps and what the server stamps agree. The frame is the real clock moved to a fixed
// start once per test process: it runs at real speed (timers, debounces and animations behave),
// but fixture dates written relative to it never age, whatever day the suite runs on.
//   TEST_EPOCH           the frame's start: the time the process began, as the tests see it
//   testNow()            the frame's "now" in milliseconds, for the test's own side
//   testDaysAgo(n)       an instant n days (fractions allowed) before testNow(), as a Date
//   itemTime(date)       the page's item time text for a Date: "YYYY-MM-DD HH:mm", local time
export const TEST_EPOCH = Date.parse('2026-12-15T10:00:00.000Z');

// Whole seconds, so the server's clock file and the page's clock share the same offset exactly.
export const TEST_OFFSET_MS = Math.round((TEST_EPOCH - Date.now()) / 1000) * 1000;

export const testNow = () => Date.now() + TEST_OFFSET_MS;
export const testDaysAgo = (days) => new Date(testNow() - days * 86400000);

const pad = (n) => String(n).padStart(2, '0');
export const itemTime = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
