#!/usr/bin/env node
// A real client of the media server (@livekit/rtc-node) that publishes a
// camera track of solid-colour frames.
//
//   node rtc_video.js --url ws://127.0.0.1:N --token T [--width 320] [--height 240] [--colour red]
//                     [--moving 0]
//     publishes until its standard input closes or it is terminated; prints "publishing" once
//     live; a line "colour NAME" (red, green, blue) changes the colour, answered by "colour NAME";
//     --moving 1 sends bars that scroll instead, a picture with motion for a decoder to work on
'use strict';

const {
  LocalVideoTrack,
  Room,
  TrackPublishOptions,
  TrackSource,
  VideoBufferType,
  VideoCodec,
  VideoFrame,
  VideoSource,
  dispose,
} = require('@livekit/rtc-node');
const readline = require('node:readline');

const FRAME_MS = 33;
const COLOURS = { red: [255, 0, 0], green: [0, 255, 0], blue: [0, 0, 255] };

function parseArguments(argv) {
  const options = { url: '', token: '', width: 320, height: 240, colour: 'red', moving: 0 };
  for (let i = 2; i + 1 < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in options)) throw new Error(`unknown option ${argv[i]}`);
    options[key] = typeof options[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
  }
  if (!options.url || !options.token || !COLOURS[options.colour]) {
    throw new Error('usage: rtc_video.js --url URL --token TOKEN [--width W] [--height H] [--colour red|green|blue]');
  }
  return options;
}

// Bars of every colour, twice as wide as the picture, shown through a window that moves.
function movingFrames(width, height) {
  const palette = [[255, 255, 255], [255, 255, 0], [0, 255, 255], [0, 255, 0], [255, 0, 255], [255, 0, 0], [0, 0, 255], [0, 0, 0]];
  const row = new Uint8Array(width * 2 * 4);
  const barWidth = Math.max(1, Math.floor(width / palette.length));
  for (let x = 0; x < width * 2; x += 1) {
    const [r, g, b] = palette[Math.floor(x / barWidth) % palette.length];
    row.set([r, g, b, 255], x * 4);
  }
  let offset = 0;
  return () => {
    const data = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; y += 1) {
      const shift = (offset + y) % width;
      data.set(row.subarray(shift * 4, (shift + width) * 4), y * width * 4);
    }
    offset = (offset + 8) % width;
    return new VideoFrame(data, width, height, VideoBufferType.RGBA);
  };
}

function solidFrame(width, height, [r, g, b]) {
  const data = new Uint8Array(width * height * 4);
  for (let i = 0; i < data.length; i += 4) {
    data[i] = r;
    data[i + 1] = g;
    data[i + 2] = b;
    data[i + 3] = 255;
  }
  return new VideoFrame(data, width, height, VideoBufferType.RGBA);
}

async function main() {
  const options = parseArguments(process.argv);
  const room = new Room();
  await room.connect(options.url, options.token, { autoSubscribe: false, dynacast: false });
  const source = new VideoSource(options.width, options.height);
  const track = LocalVideoTrack.createVideoTrack('camera', source);
  // One VP8 layer at the full size: what reaches the other side is what was sent.
  await room.localParticipant.publishTrack(track, new TrackPublishOptions({
    source: TrackSource.SOURCE_CAMERA,
    videoCodec: VideoCodec.VP8,
    simulcast: false,
    videoEncoding: { maxBitrate: 1_700_000n, maxFramerate: 30 },
  }));
  let frame = solidFrame(options.width, options.height, COLOURS[options.colour]);
  const next = options.moving ? movingFrames(options.width, options.height) : null;
  console.log('publishing');
  let running = true;
  const stop = () => {
    running = false;
  };
  process.on('SIGTERM', stop);
  process.stdin.on('end', stop);
  readline.createInterface({ input: process.stdin }).on('line', (line) => {
    const [verb, name] = line.trim().split(/\s+/);
    if (verb === 'colour' && COLOURS[name]) {
      frame = solidFrame(options.width, options.height, COLOURS[name]);
      console.log(`colour ${name}`);
    }
  });
  while (running) {
    source.captureFrame(next ? next() : frame);
    await new Promise((resolve) => setTimeout(resolve, FRAME_MS));
  }
  await room.disconnect();
  await dispose();
  process.exit(0);
}

main().catch((error) => {
  console.error(error?.stack ?? String(error));
  process.exit(1);
});
