export default [
  { name: 'twelve styles for every line', steps: [{ fill: 'input', value: 'order id\nHTTPServerError' }],
    expect: [{ role: '[data-role="matrix"] tbody tr', contains: 'orderId' }, { role: '[data-style="constant"]:nth-of-type(1)', equals: 'ORDER_ID' },
      { role: '[data-role="matrix"] tbody tr:nth-child(3) td:nth-child(3)', equals: 'http_server_error' }, { role: '[data-role="matrix"] tbody tr:last-child', contains: 'HTTP SERVER ERROR' }] },
];
