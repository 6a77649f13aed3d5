#!/usr/bin/env node
// Proves the double with a client no one here wrote: one @livekit/rtc-node
// client publishes a 440 Hz tone through it and another measures what it
// decodes. Run inside a private network namespace (scripts/netns-run).
//
//   node tone_check.js [--verbose]
'use strict';

const { spawn } = require('node:child_process');
const crypto = require('node:crypto');
const path = require('node:path');
const readline = require('node:readline');
const { signToken } = require('./token');

const FREQUENCY = 440;
const TOLERANCE_HZ = 5;
const MIN_LEVEL_DBFS = -30;
const TIMEOUT_MS = 60000;

function start(script, args, verbose) {
  const child = spawn(process.execPath, [path.join(__dirname, script), ...args], {
    stdio: ['pipe', 'pipe', verbose ? 'inherit' : 'ignore'],
  });
  child.lines = readline.createInterface({ input: child.stdout });
  return child;
}

function firstLine(child, test) {
  return new Promise((resolve, reject) => {
    child.lines.on('line', (line) => {
      if (test(line)) resolve(line);
    });
    child.on('exit', (code) => reject(new Error(`${child.spawnargs[1]} ended with ${code}`)));
  });
}

async function main() {
  const verbose = process.argv.includes('--verbose');
  const secret = crypto.randomBytes(16).toString('hex');
  const children = [];
  const timer = setTimeout(() => {
    console.error('tone check: timed out');
    for (const child of children) child.kill();
    process.exit(1);
  }, TIMEOUT_MS);
  try {
    const server = start('server.js', ['--secret', secret, ...(verbose ? ['--verbose'] : [])], verbose);
    children.push(server);
    const port = (await firstLine(server, (line) => line.startsWith('media double listening on '))).split(' ').pop();
    const url = `ws://127.0.0.1:${port}`;
    const token = (identity) => signToken({ identity, name: identity, room: 'tone-room' }, secret);

    const publisher = start('rtc_tone.js', ['publish', '--url', url, '--token', token('tone-publisher'),
      '--frequency', String(FREQUENCY)], verbose);
    children.push(publisher);
    await firstLine(publisher, (line) => line === 'publishing');
    const receiver = start('rtc_tone.js', ['receive', '--url', url, '--token', token('tone-receiver'),
      '--from', 'tone-publisher'], verbose);
    children.push(receiver);
    const result = JSON.parse((await firstLine(receiver, (line) => line.startsWith('tone {'))).slice(5));
    console.log(`received from ${result.from}: ${result.frequency.toFixed(1)} Hz at ${result.rmsDbfs.toFixed(1)} dBFS`);
    const ok = Math.abs(result.frequency - FREQUENCY) <= TOLERANCE_HZ && result.rmsDbfs >= MIN_LEVEL_DBFS;
    if (!ok) console.error(`expected ${FREQUENCY} ± ${TOLERANCE_HZ} Hz at ${MIN_LEVEL_DBFS} dBFS or louder`);
    process.exitCode = ok ? 0 : 1;
  } finally {
    clearTimeout(timer);
    for (const child of children) child.kill();
  }
}

main().catch((error) => {
  console.error(error?.stack ?? String(error));
  process.exit(1);
});
