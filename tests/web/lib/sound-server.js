// A sound server of the test's own, with no sound card: PipeWire with one
// null sink and its PulseAudio server, WirePlumber to connect the streams
// to the sink, and a D-Bus session bus for the two of them, all in a private
// runtime folder. The browsers play into it (their environment names it);
// parec records the sink's monitor, so a test hears what the page played,
// sample by sample.
import { spawn } from 'node:child_process';
import { chmod, mkdtemp, open, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const kHeardRate = 48000;
const kSink = 'heard';
const kListeningBytes = kHeardRate / 100 * 4;  // 10 ms of the recording's frames

// PipeWire's own configuration: its native and PulseAudio protocols, a
// driver for the graph when nothing plays, and the sink.
const kPipeWireConf = `
context.properties = { core.daemon = true core.name = pipewire-0 default.clock.rate = ${kHeardRate} }
context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = support/libspa-support }
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-access }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-link-factory }
  { name = libpipewire-module-session-manager }
  { name = libpipewire-module-protocol-pulse args = { server.address = [ "unix:native" ] } }
]
context.objects = [
  { factory = spa-node-factory
    args = { factory.name = support.node.driver node.name = Dummy-Driver priority.driver = 20000 } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = ${kSink} node.description = ${kSink}
             media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = ${kHeardRate}
             object.linger = true priority.session = 2000 priority.driver = 2000 } }
]
`;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs a client of the server to its end; resolves to its output.
function client(env, command, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (bytes) => { output += bytes; });
    child.stderr.on('data', (bytes) => { output += bytes; });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve(output) : reject(new Error(`${command}: ${output}`))));
  });
}

// A daemon of the server (or the recorder, its output to `stdout`): what it
// says kept for the error that says why it ended.
function daemon(command, args, env, stdout = 'pipe') {
  const child = spawn(command, args, { env, stdio: ['ignore', stdout, 'pipe'] });
  child.said = '';
  child.stdout?.on('data', (bytes) => { child.said += bytes; });
  child.stderr.on('data', (bytes) => { child.said += bytes; });
  child.ended = new Promise((resolve) => {
    child.on('exit', resolve);
    child.on('error', (error) => { child.said += String(error); resolve(); });
  });
  return child;
}

// Starts the server; resolves once its sink is there, to { env, record(),
// stop() }. `env` is what a browser needs to play into the sink, with HOME
// there too, so that no client reads or writes the user's own settings.
export async function startSoundServer() {
  const folder = await mkdtemp(join(tmpdir(), 'letrdril-sound-'));
  await chmod(folder, 0o700);
  await writeFile(join(folder, 'pipewire.conf'), kPipeWireConf);
  const env = {
    ...process.env, XDG_RUNTIME_DIR: folder, HOME: folder, PULSE_SERVER: `unix:${join(folder, 'pulse', 'native')}`,
    PULSE_SINK: kSink,
  };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  delete env.PIPEWIRE_REMOTE;
  const own = { ...env, PIPEWIRE_RUNTIME_DIR: folder, DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(folder, 'bus')}` };
  const daemons = [];
  const stop = async () => {
    for (const child of daemons.reverse()) {
      if (child.exitCode === null && child.signalCode === null) child.kill();
      await child.ended;
    }
    await rm(folder, { recursive: true, force: true });
  };
  try {
    daemons.push(daemon('dbus-daemon', ['--session', `--address=${own.DBUS_SESSION_BUS_ADDRESS}`, '--nofork',
                                        '--nopidfile'], own));
    daemons.push(daemon('pipewire', ['-c', join(folder, 'pipewire.conf')], own));
    daemons.push(daemon('wireplumber', [], own));
    const giveUp = Date.now() + 20_000;
    for (;;) {
      const ended = daemons.find((child) => child.exitCode !== null || child.signalCode !== null);
      if (ended) throw new Error(`${ended.spawnfile} ended: ${ended.said}`);
      const sinks = await client(env, 'pactl', ['list', 'short', 'sinks']).catch(() => '');
      if (sinks.includes(kSink)) break;
      if (Date.now() > giveUp) throw new Error(`no sink ${kSink} in time: ${sinks}`);
      await pause(100);
    }
  } catch (error) {
    await stop();
    throw error;
  }

  // Records the sink's monitor, its left channel's 16-bit samples at
  // kHeardRate, until the returned stop() resolves to them (an Int16Array).
  let takes = 0;
  const record = async () => {
    const file = join(folder, `take-${takes += 1}.raw`);
    // Both channels as they are (a mono recording would be a mix of them).
    const output = await open(file, 'w');
    const recorder = daemon('parec', ['-d', `${kSink}.monitor`, '--raw', '--format=s16le', `--rate=${kHeardRate}`,
                                      '--channels=2', '--latency-msec=10'], env, output.fd);
    await output.close();
    // The recorder is listening once samples (the sink's silence, while
    // nothing plays) reach the file: the server lists the stream a while
    // before it is linked to the monitor, and what plays meanwhile is lost.
    const giveUp = Date.now() + 20_000;
    while ((await stat(file)).size < kListeningBytes) {
      if (recorder.exitCode !== null || Date.now() > giveUp) throw new Error(`parec did not start: ${recorder.said}`);
      await pause(10);
    }
    return async () => {
      recorder.kill('SIGINT');
      await recorder.ended;
      const bytes = await readFile(file);
      await rm(file, { force: true });
      const frames = new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4) * 2);
      return frames.filter((_, i) => i % 2 === 0);
    };
  };
  return { env, record, stop };
}
