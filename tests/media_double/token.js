// Checks a room token as the media server would: an HS256 JWT signed with
// the shared secret, in date, carrying a join right for a named room and an
// identity.
'use strict';

const crypto = require('node:crypto');

function base64UrlDecode(text) {
  return Buffer.from(text.replace(/-/g, '+').replace(/_/g, '/'), 'base64');
}

// Returns { identity, name, metadata, room, canPublish, canSubscribe, lifetimeSeconds } or throws an Error whose
// message says why the token was refused.
function checkToken(token, secret, nowSeconds = Math.floor(Date.now() / 1000)) {
  if (!token) throw new Error('no access token');
  const parts = token.split('.');
  if (parts.length !== 3) throw new Error('malformed token');
  const [head, body, signature] = parts;
  let header;
  let claims;
  try {
    header = JSON.parse(base64UrlDecode(head).toString('utf8'));
    claims = JSON.parse(base64UrlDecode(body).toString('utf8'));
  } catch {
    throw new Error('malformed token');
  }
  if (header.alg !== 'HS256') throw new Error('unsupported signing algorithm');
  const expected = crypto.createHmac('sha256', secret).update(`${head}.${body}`).digest();
  const given = base64UrlDecode(signature);
  if (given.length !== expected.length || !crypto.timingSafeEqual(given, expected)) {
    throw new Error('invalid token signature');
  }
  if (typeof claims.exp !== 'number' || claims.exp <= nowSeconds) throw new Error('token expired');
  if (typeof claims.nbf === 'number' && claims.nbf > nowSeconds) throw new Error('token not yet valid');
  const video = claims.video ?? {};
  if (video.roomJoin !== true) throw new Error('no permission to join a room');
  if (typeof video.room !== 'string' || video.room === '') throw new Error('no room in token');
  if (typeof claims.sub !== 'string' || claims.sub === '') throw new Error('no identity in token');
  return {
    identity: claims.sub,
    name: typeof claims.name === 'string' ? claims.name : '',
    metadata: typeof claims.metadata === 'string' ? claims.metadata : '',
    room: video.room,
    canPublish: video.canPublish !== false,
    canSubscribe: video.canSubscribe !== false,
    lifetimeSeconds: claims.exp - (typeof claims.iat === 'number' ? claims.iat : nowSeconds),
  };
}

// A token as the local backend's "livekit-token" issues it, for checks that run
// without one, and the double's refreshed tokens.
function signToken(
  { identity, name = '', metadata = '', room, lifetimeSeconds = 3600, canPublish = true, canSubscribe = true },
  secret,
  now = Math.floor(Date.now() / 1000),
) {
  const encode = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const head = encode({ alg: 'HS256', typ: 'JWT' });
  const body = encode({
    sub: identity,
    name,
    metadata,
    nbf: now,
    iat: now,
    exp: now + lifetimeSeconds,
    video: { room, roomJoin: true, canPublish, canSubscribe, canPublishData: true },
  });
  const signature = crypto.createHmac('sha256', secret).update(`${head}.${body}`).digest('base64url');
  return `${head}.${body}.${signature}`;
}

module.exports = { checkToken, signToken };
