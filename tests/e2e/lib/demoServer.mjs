// The staged demo (build/demo: the server, the pump layout, its solver, IMGS/, DATA/)
// served by the real executable on a free loopback port, for the browser tests. The
// demo folder is copied into a temporary folder first, so saved input sets and plot
// pictures of a test run never touch the staged demo, and port.ini there sets the port.
// With `tls`, a self-signed certificate made by the `openssl` command lies beside the
// program and port.ini names a TLS port as well (`httpsUrl`).
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, copyFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync,
  writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// A port the system reports free right now; with `port`, that port when it is free on
// every local address (else the promise fails).
export function freePort(port = 0) {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(port, port === 0 ? '127.0.0.1' : undefined, () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

export class DemoServer {
  // `demoDir`: the staged demo folder (ORV_DEMO_DIR, else <build>/demo); `port`: the
  // port to serve on (default: a free one); `ini`: more lines for port.ini; `tls`: also
  // an HTTPS port with a self-signed certificate made here; `prepare`: called with the
  // copied folder before the server starts (to change what lies beside it); `args`: the
  // command line (default "-SERVE"; "-GUI" shows the window, which needs DISPLAY in
  // `env`, more environment for the program).
  static async start(demoDir, { executable = 'ORVWS', port: wanted = 0, ini = '', tls = false,
    prepare = null, args = ['-SERVE'], env = {} } = {}) {
    if (!existsSync(join(demoDir, executable)))
      throw new Error(`${join(demoDir, executable)} is missing: stage the demo first (scripts/stage-demo.sh)`);
    // A free port found here may be taken by another program before the server binds
    // it: then the server ends at once ("Address already in use"), and another free port
    // is tried in a fresh copy (a port the caller asked for is not changed).
    for (let attempt = 1; ; ++attempt) {
      const port = await freePort(wanted);
      const dir = mkdtempSync(join(tmpdir(), 'orv-demo-'));
      cpSync(demoDir, dir, { recursive: true });
      let portIni = `[PORTS]\r\nPort=${port}\r\n`;
      let sslPort = 0;
      if (tls) {
        sslPort = await freePort();
        portIni += `SSLPort=${sslPort}\r\n`;
        execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256',
          '-days', '2', '-nodes', '-subj', '/CN=localhost', '-keyout', join(dir, 'key.pem'),
          '-out', join(dir, 'cert.pem')], { stdio: 'ignore', timeout: 30000 });
      }
      writeFileSync(join(dir, 'port.ini'), portIni + ini);
      if (prepare) prepare(dir);
      const server = new DemoServer(dir, port, sslPort, { executable, args, env });
      try {
        await server.waitUntilServing();
        return server;
      } catch (e) {
        if (wanted !== 0 || attempt === 3 || !server.output.includes('Address already in use')) throw e;
        rmSync(dir, { recursive: true, force: true });
      }
    }
  }

  // `command`: the executable's name in `dir`, its arguments and more environment.
  constructor(dir, port, sslPort, command) {
    this.dir = dir;
    this.port = port;
    this.sslPort = sslPort;
    this.command = command;
    this.output = '';
    this.spawn();
  }

  spawn() {
    const { executable, args, env } = this.command;
    const child = spawn(join(this.dir, executable), args,
      { cwd: this.dir, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    this.child = child;
    child.stdout.on('data', (d) => { this.output += d; });
    child.stderr.on('data', (d) => { this.output += d; });
    this.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  }

  // Ends the server and starts it again in the same folder on the same port: the
  // sessions it held are gone, as a visitor finds them once the session has expired and
  // been purged; saved input sets stay.
  async restart() {
    this.child.kill('SIGTERM');
    await this.exited;
    this.output = '';
    this.spawn();
    await this.waitUntilServing();
  }

  waitUntilServing() {
    return this.command.args.includes('-SERVE') ? this.ready() : this.accepting();
  }

  get url() {
    return `http://127.0.0.1:${this.port}/`;
  }

  // The start address as the desktop window and "make run" give it: no port part for
  // port 80, then "/$/start", then "?" and the start parameters when there are any.
  startUrl(params = '') {
    const port = this.port === 80 ? '' : `:${this.port}`;
    return `http://127.0.0.1${port}/$/start${params ? '?' + params : ''}`;
  }

  get httpsUrl() {
    return `https://127.0.0.1:${this.sslPort}/`;
  }

  // Resolves once the server reports that it listens ("serving on"); fails when the
  // process ends first.
  async ready() {
    const ended = this.exited.then(({ code }) => {
      throw new Error(`the server ended (status ${code}) before it listened:\n${this.output}`);
    });
    const listening = new Promise((resolve) => {
      const check = () => {
        if (!this.output.includes(this.sslPort ? 'serving on https' : 'serving on')) return;
        this.child.stdout.off('data', check);
        this.child.stderr.off('data', check);
        resolve();
      };
      this.child.stdout.on('data', check);
      this.child.stderr.on('data', check);
      check();
    });
    await Promise.race([listening, ended]);
  }

  // Resolves once the port takes connections (the window says nothing on its output);
  // fails when the process ends first or after 60 s.
  async accepting() {
    const until = Date.now() + 60000;
    for (;;) {
      if (this.child.exitCode !== null || this.child.signalCode !== null)
        throw new Error(`the server ended before it listened:\n${this.output}`);
      const open = await new Promise((resolve) => {
        const socket = connect(this.port, '127.0.0.1');
        socket.once('connect', () => { socket.destroy(); resolve(true); });
        socket.once('error', () => resolve(false));
      });
      if (open) return;
      if (Date.now() > until) throw new Error(`nothing listens on port ${this.port}:\n${this.output}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill('SIGTERM');
      await this.exited;
    }
    rmSync(this.dir, { recursive: true, force: true });
  }
}

// The demo with its solver behind the gate (gateSolver), one solver at a time and no
// result cache, so that the test decides when each Solve may end: `giveTurn()` lets
// the next run through (the count goes on across restarts of the server).
export async function startGatedDemo(demoDir) {
  const server = await DemoServer.start(demoDir, { executable: process.env.ORV_DEMO_EXE || 'ORVWS',
    ini: '[SOLVER]\r\nMaxConcurrent=1\r\n[CACHE]\r\nEnabled=0\r\n', prepare: gateSolver });
  let turn = 0;
  server.giveTurn = () => writeFileSync(join(server.dir, 'turns', String(++turn)), '');
  return server;
}

// The demo's solver moves aside into real/ (with its equations, which it finds by its
// own name); in its place a script waits (at most a minute) until a file lies in
// turns/, takes it away and runs the real solver.
export function gateSolver(dir) {
  const exe = readdirSync(dir).find((n) => n.toUpperCase().endsWith('.EXE'));
  const eqn = exe.replace(/\.EXE$/i, '.EQN');
  mkdirSync(join(dir, 'real'));
  renameSync(join(dir, exe), join(dir, 'real', exe));
  copyFileSync(join(dir, eqn), join(dir, 'real', eqn));
  mkdirSync(join(dir, 'turns'));
  writeFileSync(join(dir, exe), `#!/bin/sh
n=0
while :; do
  t=$(ls turns | head -n 1)
  if [ -n "$t" ] && rm "turns/$t" 2>/dev/null; then break; fi
  n=$((n + 1))
  if [ $n -gt 6000 ]; then exit 1; fi
  sleep 0.01
done
exec ./real/${exe} "$@"
`);
  chmodSync(join(dir, exe), 0o755);
}
