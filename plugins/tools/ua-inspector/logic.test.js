import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseUA } from './logic.js';

test('common user agents', () => {
  const cases = [
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36 Edg/124.0.2478.51', ['Microsoft Edge', '124.0.2478.51', 'Windows', '10 / 11', 'Blink', '桌面设备']],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Safari/605.1.15', ['Safari', '17.4', 'macOS', '10.15.7', 'WebKit', '桌面设备']],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 MicroMessenger/8.0.47(0x18002f2c) NetType/WIFI Language/zh_CN', ['微信内置浏览器', '8.0.47', 'iOS', '17.4', 'WebKit', '手机']],
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8 Build/UD1A.230803.041) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.6367.82 Mobile Safari/537.36', ['Chrome', '124.0.6367.82', 'Android', '14', 'Blink', '手机']],
    ['Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0', ['Firefox', '125.0', 'Ubuntu Linux', '', 'Gecko', '桌面设备']],
    ['Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)', ['Googlebot', '2.1', '未知', '', '未知', '爬虫 / 程序']],
    ['curl/8.5.0', ['curl', '8.5.0', '未知', '', '未知', '爬虫 / 程序']],
    ['Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) CriOS/120.0.6099.119 Mobile/15E148 Safari/604.1', ['Chrome', '120.0.6099.119', 'iPadOS', '16.6', 'WebKit', '平板']],
  ];
  for (const [ua, want] of cases) {
    const r = parseUA(ua);
    assert.deepEqual([r.browser, r.browserVersion, r.os, r.osVersion, r.engine, r.device], want, ua);
  }
  assert.equal(parseUA(cases[3][0]).model, 'Pixel 8');
  const headless = parseUA('Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/138.0.0.0 Safari/537.36');
  assert.deepEqual([headless.browser, headless.browserVersion, headless.bot, headless.os], ['Headless Chrome（自动化）', '138.0.0.0', true, 'Linux']);
  assert.throws(() => parseUA(' '), /请输入/);
});
