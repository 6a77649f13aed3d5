#!/usr/bin/env node
// A real client of the media server (@livekit/rtc-node) that either
// publishes a tone or measures the first remote audio it receives.
//
//   node rtc_tone.js publish --url ws://127.0.0.1:N --token T [--frequency 440] [--amplitude 0.3]
//     publishes until its standard input closes or it is terminated; prints "publishing" once live
//   node rtc_tone.js receive --url ws://127.0.0.1:N --token T [--from IDENTITY] [--seconds 1]
//     prints "tone {"from", "frequency", "rmsDbfs", "speakers"}" of the decoded samples and of
//     the speakers the server named meanwhile, then exits
'use strict';

const {
  AudioFrame,
  AudioSource,
  AudioStream,
  LocalAudioTrack,
  Room,
  RoomEvent,
  TrackKind,
  TrackPublishOptions,
  TrackSource,
  dispose,
} = require('@livekit/rtc-node');
const { measureTone } = require('./tone');

const SAMPLE_RATE = 48000;
const FRAME_MS = 10;
// Decoders and jitter buffers settle first.
const WARM_UP_SECONDS = 0.5;

function parseArguments(argv) {
  const options = { mode: argv[2], url: '', token: '', from: '', frequency: 440, amplitude: 0.3, seconds: 1 };
  for (let i = 3; i + 1 < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in options)) throw new Error(`unknown option ${argv[i]}`);
    options[key] = typeof options[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
  }
  if (!['publish', 'receive'].includes(options.mode) || !options.url || !options.token) {
    throw new Error('usage: rtc_tone.js publish|receive --url URL --token TOKEN ...');
  }
  return options;
}

async function publish(options) {
  const room = new Room();
  await room.connect(options.url, options.token, { autoSubscribe: false, dynacast: false });
  const source = new AudioSource(SAMPLE_RATE, 1);
  const track = LocalAudioTrack.createAudioTrack('tone', source);
  await room.localParticipant.publishTrack(track, new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE }));
  console.log('publishing');
  let running = true;
  const stop = () => {
    running = false;
  };
  process.on('SIGTERM', stop);
  process.stdin.on('end', stop);
  process.stdin.resume();
  const perFrame = (SAMPLE_RATE * FRAME_MS) / 1000;
  let phase = 0;
  const step = (2 * Math.PI * options.frequency) / SAMPLE_RATE;
  while (running) {
    const samples = new Int16Array(perFrame);
    for (let i = 0; i < perFrame; i += 1) {
      samples[i] = Math.round(Math.sin(phase) * options.amplitude * 32767);
      phase += step;
    }
    // captureFrame paces itself on the source's queue.
    await source.captureFrame(new AudioFrame(samples, SAMPLE_RATE, 1, perFrame));
  }
  await room.disconnect();
}

function firstAudio(room, from) {
  return new Promise((resolve) => {
    const consider = (track, publication, participant) => {
      if (track.kind === TrackKind.KIND_AUDIO && (!from || participant.identity === from)) {
        resolve({ track, identity: participant.identity });
      }
    };
    room.on(RoomEvent.TrackSubscribed, consider);
    for (const participant of room.remoteParticipants.values()) {
      for (const publication of participant.trackPublications.values()) {
        if (publication.track) consider(publication.track, publication, participant);
      }
    }
  });
}

async function receive(options) {
  const room = new Room();
  // Everyone the server named a speaker while this client listened.
  const speakers = new Set();
  room.on(RoomEvent.ActiveSpeakersChanged, (now) => {
    for (const participant of now) speakers.add(participant.identity);
  });
  await room.connect(options.url, options.token, { autoSubscribe: true, dynacast: false });
  const { track, identity } = await firstAudio(room, options.from);
  const stream = new AudioStream(track, SAMPLE_RATE, 1);
  const wanted = Math.round((WARM_UP_SECONDS + options.seconds) * SAMPLE_RATE);
  const collected = new Float64Array(wanted);
  let count = 0;
  for await (const frame of stream) {
    for (let i = 0; i < frame.data.length && count < wanted; i += frame.channels) {
      collected[count] = frame.data[i] / 32768;
      count += 1;
    }
    if (count >= wanted) break;
  }
  const tone = measureTone(collected.subarray(Math.round(WARM_UP_SECONDS * SAMPLE_RATE)), SAMPLE_RATE);
  console.log('tone ' + JSON.stringify({
    from: identity,
    frequency: tone.frequency,
    rmsDbfs: tone.rmsDbfs,
    speakers: [...speakers],
  }));
  await room.disconnect();
}

async function main() {
  const options = parseArguments(process.argv);
  if (options.mode === 'publish') await publish(options);
  else await receive(options);
  await dispose();
  process.exit(0);
}

main().catch((error) => {
  console.error(error?.stack ?? String(error));
  process.exit(1);
});
