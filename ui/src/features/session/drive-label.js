// The name of the cloud drive or share a mirror folder lies in, read from its path.
export function detectCloudDriveLabel(folder) {
  const raw = String(folder || '');
  const p = raw.toLowerCase();
  if (!raw.trim()) return '网盘镜像';
  if (p.includes('onedrive')) return 'OneDrive 网盘';
  if (p.includes('iclouddrive') || p.includes('icloud')) return 'iCloud 云盘';
  if (p.includes('nutstore') || raw.includes('坚果云')) return '坚果云网盘';
  if (p.includes('baidunetdisk') || raw.includes('百度网盘')) return '百度网盘';
  if (p.includes('aliyundrive') || raw.includes('阿里云盘')) return '阿里云盘';
  if (p.includes('dropbox')) return 'Dropbox 网盘';
  if (p.includes('google drive') || p.includes('my drive')) return 'Google Drive';
  if (p.includes('quark') || raw.includes('夸克')) return '夸克网盘';
  if (p.includes('wps')) return 'WPS 云盘';
  if (raw.startsWith('\\\\')) return 'NAS 共享盘';
  // The Linux forms of a network share: a URI or a GVFS mount of one.
  if (/^(smb|nfs|sftp|afp):\/\//.test(p) || /\/gvfs\/(smb|nfs|sftp|afp)-share:/.test(p)) return 'NAS 共享盘';
  return '网盘/目录镜像';
}
