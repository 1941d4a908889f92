// Well-known and commonly met ports (IANA registry and everyday practice).
export const PORTS = [
  [20, 'TCP', 'FTP-DATA', 'FTP 数据传输'], [21, 'TCP', 'FTP', 'FTP 控制连接'], [22, 'TCP', 'SSH', '安全远程登录、SFTP、SCP'], [23, 'TCP', 'Telnet', '明文远程登录（不安全）'],
  [25, 'TCP', 'SMTP', '邮件发送（服务器间）'], [53, 'TCP/UDP', 'DNS', '域名解析'], [67, 'UDP', 'DHCP', 'DHCP 服务器'], [68, 'UDP', 'DHCP', 'DHCP 客户端'], [69, 'UDP', 'TFTP', '简单文件传输'],
  [80, 'TCP', 'HTTP', '网页'], [88, 'TCP/UDP', 'Kerberos', 'Kerberos 认证'], [110, 'TCP', 'POP3', '收取邮件'], [119, 'TCP', 'NNTP', '新闻组'], [123, 'UDP', 'NTP', '时间同步'],
  [135, 'TCP', 'MS-RPC', 'Windows RPC'], [137, 'UDP', 'NetBIOS-NS', 'NetBIOS 名称服务'], [138, 'UDP', 'NetBIOS-DGM', 'NetBIOS 数据报'], [139, 'TCP', 'NetBIOS-SSN', 'NetBIOS 会话 / 旧版共享'],
  [143, 'TCP', 'IMAP', '收取邮件'], [161, 'UDP', 'SNMP', '网络设备管理'], [162, 'UDP', 'SNMP-Trap', 'SNMP 告警'], [179, 'TCP', 'BGP', '边界网关协议'], [389, 'TCP/UDP', 'LDAP', '目录服务'],
  [443, 'TCP/UDP', 'HTTPS', '加密网页（UDP 为 HTTP/3 QUIC）'], [445, 'TCP', 'SMB', 'Windows 文件共享'], [465, 'TCP', 'SMTPS', '加密邮件提交（隐式 TLS）'], [500, 'UDP', 'IKE', 'IPsec VPN 密钥交换'],
  [514, 'UDP', 'Syslog', '系统日志'], [515, 'TCP', 'LPD', '打印服务'], [520, 'UDP', 'RIP', '路由信息协议'], [546, 'UDP', 'DHCPv6', 'DHCPv6 客户端'], [547, 'UDP', 'DHCPv6', 'DHCPv6 服务器'],
  [587, 'TCP', 'Submission', '邮件提交（STARTTLS）'], [631, 'TCP', 'IPP', '网络打印 (CUPS)'], [636, 'TCP', 'LDAPS', '加密目录服务'], [853, 'TCP', 'DoT', 'DNS over TLS'], [873, 'TCP', 'rsync', '文件同步'],
  [993, 'TCP', 'IMAPS', '加密 IMAP'], [995, 'TCP', 'POP3S', '加密 POP3'], [1080, 'TCP', 'SOCKS', 'SOCKS 代理'], [1194, 'UDP', 'OpenVPN', 'OpenVPN'], [1433, 'TCP', 'MSSQL', 'SQL Server 数据库'],
  [1521, 'TCP', 'Oracle', 'Oracle 数据库'], [1701, 'UDP', 'L2TP', 'L2TP VPN'], [1723, 'TCP', 'PPTP', 'PPTP VPN（不安全）'], [1883, 'TCP', 'MQTT', '物联网消息'], [2049, 'TCP/UDP', 'NFS', '网络文件系统'],
  [2181, 'TCP', 'ZooKeeper', '分布式协调'], [2375, 'TCP', 'Docker', 'Docker API（明文，勿暴露公网）'], [2376, 'TCP', 'Docker TLS', 'Docker API（TLS）'], [3000, 'TCP', 'Dev / Grafana', '开发服务器、Grafana'],
  [3128, 'TCP', 'Squid', 'HTTP 代理'], [3306, 'TCP', 'MySQL', 'MySQL / MariaDB 数据库'], [3389, 'TCP/UDP', 'RDP', 'Windows 远程桌面'], [3478, 'UDP', 'STUN/TURN', 'WebRTC 穿透'],
  [4500, 'UDP', 'IPsec NAT-T', 'IPsec NAT 穿越'], [5000, 'TCP', 'UPnP / Flask', 'Flask 开发服务器、群晖 DSM'], [5060, 'TCP/UDP', 'SIP', '网络电话信令'], [5222, 'TCP', 'XMPP', '即时通讯'],
  [5353, 'UDP', 'mDNS', '局域网服务发现'], [5432, 'TCP', 'PostgreSQL', 'PostgreSQL 数据库'], [5672, 'TCP', 'AMQP', 'RabbitMQ 消息队列'], [5900, 'TCP', 'VNC', '远程桌面'], [6379, 'TCP', 'Redis', 'Redis 缓存（勿暴露公网）'],
  [6443, 'TCP', 'Kubernetes API', 'Kubernetes API Server'], [6881, 'TCP/UDP', 'BitTorrent', 'BT 下载'], [8000, 'TCP', 'HTTP-alt', '常用开发端口'], [8080, 'TCP', 'HTTP-alt', 'HTTP 代理 / Tomcat'],
  [8443, 'TCP', 'HTTPS-alt', '备用 HTTPS'], [8888, 'TCP', 'HTTP-alt', 'Jupyter 等'], [9000, 'TCP', 'PHP-FPM / MinIO', 'PHP-FPM、MinIO、SonarQube'], [9090, 'TCP', 'Prometheus', '监控'], [9092, 'TCP', 'Kafka', '消息队列'],
  [9100, 'TCP', 'Node Exporter / JetDirect', '监控指标、网络打印'], [9200, 'TCP', 'Elasticsearch', '搜索引擎 HTTP'], [9300, 'TCP', 'Elasticsearch', '集群通信'], [11211, 'TCP/UDP', 'Memcached', '缓存（UDP 易被放大攻击）'],
  [25565, 'TCP', 'Minecraft', '游戏服务器'], [27017, 'TCP', 'MongoDB', 'MongoDB 数据库'], [51820, 'UDP', 'WireGuard', 'WireGuard VPN'],
].map(([port, proto, service, desc]) => ({ port, proto, service, desc }));

export function portRange(port) {
  if (port <= 1023) return '系统端口（0–1023，公认端口）';
  if (port <= 49151) return '注册端口（1024–49151）';
  return '动态 / 私有端口（49152–65535）';
}

export function lookup(query) {
  const q = String(query ?? '').trim().toLowerCase();
  if (!q) return { rows: PORTS, note: '' };
  if (/^\d+$/.test(q)) {
    const p = Number(q);
    if (p > 65535) throw new Error('端口号范围为 0–65535');
    const rows = PORTS.filter((x) => x.port === p);
    return { rows, note: `${p}：${portRange(p)}${rows.length ? '' : '，常用端口表中没有它'}` };
  }
  return { rows: PORTS.filter((x) => `${x.port} ${x.service} ${x.desc} ${x.proto}`.toLowerCase().includes(q)), note: '' };
}
