// Ping outputs as the tools print them, for the logic tests and the page cases.

// Linux iputils: one reply line per [sequence number, time in ms], then the summary.
export function linuxPing(replies, sent = replies.length) {
  const lost = Math.round(((sent - replies.length) / sent) * 100);
  return [
    'PING 203.0.113.5 (203.0.113.5) 56(84) bytes of data.',
    ...replies.map(([seq, ms]) => `64 bytes from 203.0.113.5: icmp_seq=${seq} ttl=52 time=${ms} ms`),
    '',
    '--- 203.0.113.5 ping statistics ---',
    `${sent} packets transmitted, ${replies.length} received, ${lost}% packet loss, time ${(sent - 1) * 1000 + 4}ms`,
  ].join('\n');
}
