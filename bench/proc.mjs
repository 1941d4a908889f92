// The benchmarks' view of running processes, read from /proc.
import fs from 'node:fs';

// A process and all its descendants, parents first.
export function descendants(rootPid) {
  const children = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch { /* process ended */ }
  }
  const out = [];
  const walk = (pid) => { out.push(pid); for (const c of children.get(pid) || []) walk(c); };
  walk(rootPid);
  return out;
}

// Memory of a process and all its descendants (the web and network processes): resident (RSS,
// which counts every shared page once per process), proportional (PSS, shared pages split
// between the processes that map them: the fair sum) and unique (USS, the pages no other process
// maps: what ending the program would give back, whatever else runs beside it).
export function treeMemoryKb(rootPid) {
  let rss = 0;
  let pss = 0;
  let uss = 0;
  const names = [];
  for (const pid of descendants(rootPid)) {
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      const kb = Number((status.match(/VmRSS:\s+(\d+)/) || [])[1] || 0);
      let p = 0;
      let u = 0;
      try {
        const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
        const field = (name) => Number((rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm')) || [])[1] || 0);
        p = field('Pss');
        u = field('Private_Clean') + field('Private_Dirty');
      } catch { /* no rollup on this kernel: PSS and USS read as 0 */ }
      rss += kb;
      pss += p;
      uss += u;
      names.push(`${(status.match(/Name:\s+(\S+)/) || [])[1]} ${(kb / 1024).toFixed(0)}/${(p / 1024).toFixed(0)} MB`);
    } catch { /* process ended */ }
  }
  return { rss, pss, uss, names };
}
