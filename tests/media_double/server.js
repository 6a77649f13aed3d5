#!/usr/bin/env node
// A media server double for tests: the signalling protocol on
// ws://HOST:PORT/rtc, the token checked at the upgrade, and werift peers
// forwarding RTP between the participants of a room.
//
//   node server.js --secret S [--port 0] [--listen 127.0.0.1] [--ice-host 127.0.0.2]
//                  [--ping-interval 5] [--ping-timeout 15] [--departure-timeout 10]
//                  [--ice-servers JSON] [--verbose]
//
// --ice-servers: the STUN and TURN servers the join and resume answers hand
// over, as [{"urls": [...], "username": "...", "credential": "..."}].
//
// Prints "media double listening on <port>" once it accepts connections.
'use strict';

const http = require('node:http');
const readline = require('node:readline');
const { WebSocketServer } = require('ws');
const { checkToken } = require('./token');
const { Rooms } = require('./rooms');

function parseArguments(argv) {
  const options = {
    port: 0,
    listen: '127.0.0.1',
    // The candidates' address: the private namespace's veth end, which
    // libnice and libwebrtc both reach (libnice leaves loopback out).
    host: '127.0.0.2',
    secret: '',
    pingInterval: 5,
    pingTimeout: 15,
    departureTimeout: 10,
    iceServers: [],
    verbose: false,
  };
  const names = {
    '--port': ['port', Number],
    '--listen': ['listen', String],
    '--ice-host': ['host', String],
    '--secret': ['secret', String],
    '--ping-interval': ['pingInterval', Number],
    '--ping-timeout': ['pingTimeout', Number],
    '--departure-timeout': ['departureTimeout', Number],
    '--ice-servers': ['iceServers', JSON.parse],
  };
  for (let i = 2; i < argv.length; i += 1) {
    if (argv[i] === '--verbose') {
      options.verbose = true;
      continue;
    }
    const known = names[argv[i]];
    if (!known || i + 1 >= argv.length) throw new Error(`unknown or incomplete option ${argv[i]}`);
    options[known[0]] = known[1](argv[i + 1]);
    i += 1;
  }
  if (!options.secret) throw new Error('--secret is required');
  for (const address of [options.listen, options.host]) {
    if (!address.startsWith('127.')) throw new Error(`${address}: the double stays on 127.0.0.0/8`);
  }
  return options;
}

// The token comes in the query or, from newer clients, as a bearer header.
function tokenOf(request, url) {
  const header = request.headers.authorization ?? '';
  if (header.startsWith('Bearer ')) return header.slice(7).trim();
  return url.searchParams.get('access_token');
}

function main() {
  const options = parseArguments(process.argv);
  const rooms = new Rooms(options);
  const sockets = new WebSocketServer({ noServer: true });

  const server = http.createServer((request, reply) => {
    const url = new URL(request.url, 'http://double');
    if (url.pathname === '/rtc/validate') {
      try {
        checkToken(tokenOf(request, url), options.secret, rooms.now());
        reply.writeHead(200, { 'Content-Type': 'text/plain' }).end('success');
      } catch (error) {
        reply.writeHead(401, { 'Content-Type': 'text/plain' }).end(error.message);
      }
      return;
    }
    reply.writeHead(404).end();
  });

  server.on('upgrade', (request, socket, head) => {
    const url = new URL(request.url, 'http://double');
    rooms.log('upgrade', url.pathname, [...url.searchParams.keys()].join(','));
    if (url.pathname !== '/rtc') {
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n');
      return;
    }
    let claims;
    try {
      claims = checkToken(tokenOf(request, url), options.secret, rooms.now());
    } catch (error) {
      rooms.log('refused:', error.message);
      socket.end(`HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Type: text/plain\r\n\r\n${error.message}`);
      return;
    }
    sockets.handleUpgrade(request, socket, head, (ws) => rooms.open(ws, claims, url.searchParams));
  });

  server.listen(options.port, options.listen, () => {
    console.log(`media double listening on ${server.address().port}`);
  });

  const stop = () => {
    rooms.close();
    server.close();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  // The test that started us is gone when our input closes; until then
  // each line is a command (Rooms.command).
  process.stdin.on('end', stop);
  readline.createInterface({ input: process.stdin }).on('line', (line) => rooms.command(line));
}

main();
