#!/usr/bin/env node
// A real client of the media server (@livekit/rtc-node) that watches the
// room's video:
//
//   node rtc_video_watch.js watch --url ws://127.0.0.1:N --token T
//     prints, for each video track it receives, one line
//       video {"from", "source", "width", "height", "r", "g", "b"}
//     with the size of a decoded frame and the mean colour of its middle,
//     and for each video publication that ends
//       unpublished {"from", "source"}
//     until its standard input closes or it is terminated
'use strict';

const { Room, RoomEvent, TrackKind, TrackSource, VideoBufferType, VideoStream, dispose } = require('@livekit/rtc-node');

// Decoders settle on the first frames; a later one shows the picture.
const WARM_UP_FRAMES = 10;

function parseArguments(argv) {
  const options = { mode: argv[2], url: '', token: '' };
  for (let i = 3; i + 1 < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in options)) throw new Error(`unknown option ${argv[i]}`);
    options[key] = argv[i + 1];
  }
  if (options.mode !== 'watch' || !options.url || !options.token) {
    throw new Error('usage: rtc_video_watch.js watch --url URL --token TOKEN');
  }
  return options;
}

function sourceName(source) {
  if (source === TrackSource.SOURCE_CAMERA) return 'camera';
  if (source === TrackSource.SOURCE_SCREENSHARE) return 'screen_share';
  return 'other';
}

// The mean colour of the middle quarter of an RGBA frame.
function middleColour(frame) {
  const rgba = frame.convert(VideoBufferType.RGBA);
  const { width, height, data } = rgba;
  let r = 0;
  let g = 0;
  let b = 0;
  let count = 0;
  for (let y = Math.floor(height / 4); y < Math.floor((3 * height) / 4); y += 1) {
    for (let x = Math.floor(width / 4); x < Math.floor((3 * width) / 4); x += 1) {
      const i = (y * width + x) * 4;
      r += data[i];
      g += data[i + 1];
      b += data[i + 2];
      count += 1;
    }
  }
  return { r: Math.round(r / count), g: Math.round(g / count), b: Math.round(b / count) };
}

async function report(track, publication, participant) {
  let seen = 0;
  for await (const { frame } of new VideoStream(track)) {
    seen += 1;
    if (seen < WARM_UP_FRAMES) continue;
    console.log('video ' + JSON.stringify({
      from: participant.identity,
      source: sourceName(publication.source),
      width: frame.width,
      height: frame.height,
      ...middleColour(frame),
    }));
    return;
  }
}

async function watch(options) {
  const room = new Room();
  room.on(RoomEvent.TrackSubscribed, (track, publication, participant) => {
    if (track.kind === TrackKind.KIND_VIDEO) report(track, publication, participant).catch((e) => console.error(e));
  });
  room.on(RoomEvent.TrackUnpublished, (publication, participant) => {
    if (publication.kind === TrackKind.KIND_VIDEO) {
      console.log('unpublished ' + JSON.stringify({ from: participant.identity, source: sourceName(publication.source) }));
    }
  });
  await room.connect(options.url, options.token, { autoSubscribe: true, dynacast: false });
  console.log('watching');
  await new Promise((resolve) => {
    process.on('SIGTERM', resolve);
    process.stdin.on('end', resolve);
    process.stdin.resume();
  });
  await room.disconnect();
}

async function main() {
  await watch(parseArguments(process.argv));
  await dispose();
  process.exit(0);
}

main().catch((error) => {
  console.error(error?.stack ?? String(error));
  process.exit(1);
});
