// The page's clock is stopped and driven by hand: no real waiting and nothing depends on machine speed.
const stopClock = async ({ page }) => {
  await page.clock.install({ time: new Date('2024-05-01T08:00:00Z') });
  await page.clock.pauseAt(new Date('2024-05-01T08:00:01Z'));
};
export default [
  { name: 'stopwatch with a lap and a pause', steps: [
    { run: stopClock },
    { click: 'sw-toggle' },
    { run: async ({ page }) => { await page.clock.runFor(1500); } },
    { click: 'sw-lap' },
    { run: async ({ page }) => { await page.clock.runFor(2250); } },
    { click: 'sw-toggle' },
    { run: async ({ page }) => { await page.clock.runFor(10000); } }],
  expect: [{ role: 'stopwatch', equals: '00:03.750' }, { role: 'laps', contains: '00:01.500' }, { role: 'sw-toggle', equals: '继续' }] },
  { name: 'a 90-second countdown runs out', steps: [
    { run: stopClock },
    { fill: 'cd-m', value: '1' }, { fill: 'cd-s', value: '30' }, { click: 'cd-toggle' },
    { run: async ({ page, root, expect }) => { await page.clock.runFor(30000); await expect(root.locator('[data-role="countdown"]')).toHaveText('01:00'); await page.clock.runFor(61000); } }],
  expect: [{ role: 'countdown', equals: '00:00' }, { role: 'cd-state', equals: '⏰ 时间到！' }] },
  { name: 'pomodoro moves on to the break', steps: [
    { run: stopClock },
    { click: 'pomodoro' }, { click: 'cd-toggle' },
    { run: async ({ page }) => { await page.clock.runFor(25 * 60000 + 1000); } }],
  expect: [{ role: 'cd-state', contains: '第 1 轮专注结束，下一步：短休息 5 分钟' }, { role: 'countdown', equals: '05:00' }] },
  { name: 'minutes above 59', steps: [{ fill: 'cd-m', value: '75' }, { click: 'cd-toggle' }], expect: [{ error: '分和秒不能超过 59' }] },
];
