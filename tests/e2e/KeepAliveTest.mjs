// The operator's "[HTTP] KeepAlive" in port.ini reaches the listener: with 1 the staged
// demo answers several requests on one connection; without it (the default) every
// answer closes its connection.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { Agent, get } from 'node:http';
import { join } from 'node:path';
import { DemoServer } from './lib/demoServer.mjs';

const demoDir = process.env.ORV_DEMO_DIR ||
  join(process.env.ORV_BINARY_DIR || join(process.cwd(), 'build'), 'demo');

// GET `url` through `agent`: the status, the Connection header and whether the request
// went out on a connection used before.
function fetchOn(agent, url) {
  return new Promise((resolve, reject) => {
    const req = get(url, { agent, timeout: 10000 }, (res) => {
      res.resume();
      res.on('end', () => resolve({ status: res.statusCode, connection: res.headers.connection,
        reused: req.reusedSocket }));
    });
    req.on('timeout', () => req.destroy(new Error('no answer within 10 s')));
    req.on('error', reject);
  });
}

describe('HTTP keep-alive from port.ini', () => {
  const cases = [
    { name: 'default (no [HTTP] section)', ini: '', connection: 'close', reused: false },
    { name: '[HTTP] KeepAlive=0', ini: '[HTTP]\r\nKeepAlive=0\r\n', connection: 'close', reused: false },
    { name: '[HTTP] KeepAlive=1', ini: '[HTTP]\r\nKeepAlive=1\r\n', connection: 'keep-alive', reused: true },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const server = await DemoServer.start(demoDir, { executable: process.env.ORV_DEMO_EXE || 'ORVWS', ini: c.ini });
      const agent = new Agent({ keepAlive: true, maxSockets: 1 });
      try {
        const first = await fetchOn(agent, `${server.url}$/ping`);
        const second = await fetchOn(agent, `${server.url}$/ping`);
        assert.equal(first.status, 200);
        assert.equal(second.status, 200);
        assert.equal(first.connection, c.connection);
        assert.equal(second.reused, c.reused, 'the second request used the first one\'s connection');
      } finally {
        agent.destroy();
        await server.stop();
      }
    });
  }
});
