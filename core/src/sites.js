// Host names of item addresses and the sites known to accept authenticator-app codes.

const SCHEME_RE = /^[a-z][a-z0-9+.-]*:\/\//i;

export function hostOf(url) {
  const text = String(url ?? '').trim();
  if (!text) return '';
  try {
    const host = new URL(SCHEME_RE.test(text) ? text : 'https://' + text).hostname.toLowerCase();
    return host.startsWith('www.') ? host.slice(4) : host;
  } catch {
    return text.toLowerCase();
  }
}

// Domains (registrable ones; a console or service subdomain for AWS, Docker Hub, Tencent Cloud and
// Baidu AI Cloud, whose parent domain belongs to another listed service or to none) → service name.
export const TWO_FACTOR_SITES = Object.freeze({
  'google.com': 'Google', 'gmail.com': 'Google', 'youtube.com': 'Google',
  'microsoft.com': 'Microsoft', 'live.com': 'Microsoft', 'outlook.com': 'Microsoft', 'office.com': 'Microsoft',
  'azure.com': 'Microsoft Azure',
  'gitlab.com': 'GitLab', 'bitbucket.org': 'Bitbucket',
  'atlassian.com': 'Atlassian', 'atlassian.net': 'Atlassian', 'trello.com': 'Trello',
  'amazon.com': 'Amazon', 'amazon.co.jp': 'Amazon', 'amazon.co.uk': 'Amazon',
  'aws.amazon.com': 'AWS', 'amazon.cn': '亚马逊中国',
  'facebook.com': 'Facebook', 'instagram.com': 'Instagram', 'x.com': 'X (Twitter)', 'twitter.com': 'X (Twitter)',
  'linkedin.com': 'LinkedIn', 'reddit.com': 'Reddit', 'discord.com': 'Discord', 'slack.com': 'Slack', 'zoom.us': 'Zoom',
  'tiktok.com': 'TikTok', 'snapchat.com': 'Snapchat', 'yahoo.com': 'Yahoo',
  'dropbox.com': 'Dropbox', 'box.com': 'Box', 'notion.so': 'Notion', 'figma.com': 'Figma', 'evernote.com': 'Evernote',
  'paypal.com': 'PayPal', 'stripe.com': 'Stripe', 'shopify.com': 'Shopify', 'robinhood.com': 'Robinhood',
  'coinbase.com': 'Coinbase', 'binance.com': 'Binance', 'kraken.com': 'Kraken', 'okx.com': 'OKX', 'gate.io': 'Gate',
  'htx.com': 'HTX', 'huobi.com': '火币', 'bybit.com': 'Bybit',
  'cloudflare.com': 'Cloudflare', 'digitalocean.com': 'DigitalOcean', 'linode.com': 'Linode', 'vultr.com': 'Vultr',
  'hetzner.com': 'Hetzner', 'ovhcloud.com': 'OVHcloud', 'ovh.com': 'OVHcloud', 'heroku.com': 'Heroku',
  'vercel.com': 'Vercel', 'netlify.com': 'Netlify',
  'npmjs.com': 'npm', 'pypi.org': 'PyPI', 'docker.com': 'Docker', 'hub.docker.com': 'Docker Hub',
  'godaddy.com': 'GoDaddy', 'namecheap.com': 'Namecheap', 'namesilo.com': 'NameSilo', 'porkbun.com': 'Porkbun',
  'salesforce.com': 'Salesforce', 'hubspot.com': 'HubSpot', 'mailchimp.com': 'Mailchimp', 'wordpress.com': 'WordPress.com',
  'openai.com': 'OpenAI', 'chatgpt.com': 'OpenAI', 'proton.me': 'Proton', 'protonmail.com': 'Proton',
  'bitwarden.com': 'Bitwarden', 'lastpass.com': 'LastPass',
  'epicgames.com': 'Epic Games', 'twitch.tv': 'Twitch', 'ea.com': 'EA', 'ubisoft.com': 'Ubisoft',
  'nintendo.com': 'Nintendo', 'playstation.com': 'PlayStation',
  'aliyun.com': '阿里云', 'alibabacloud.com': '阿里云', 'cloud.tencent.com': '腾讯云', 'huaweicloud.com': '华为云',
  'volcengine.com': '火山引擎', 'cloud.baidu.com': '百度智能云', 'jdcloud.com': '京东云', 'ucloud.cn': 'UCloud',
  'qiniu.com': '七牛云', 'ctyun.cn': '天翼云', 'gitee.com': 'Gitee', 'cnb.cool': 'CNB', 'github.com': 'GitHub',
});

export function twoFactorSiteFor(url) {
  const labels = hostOf(url).split('.');
  for (let i = 0; labels.length - i >= 2; i++) {
    const domain = labels.slice(i).join('.');
    if (Object.prototype.hasOwnProperty.call(TWO_FACTOR_SITES, domain)) return TWO_FACTOR_SITES[domain];
  }
  return '';
}
