// Rooms of the double: participants with their signal sockets, the tracks
// they publish, and the RTP of each track forwarded to every other
// participant's subscriber connection.
'use strict';

const crypto = require('node:crypto');
const proto = require('@livekit/protocol');
const { MediaStreamTrack } = require('werift');
const { createPeer, addClientCandidate } = require('./peer');
const { signToken } = require('./token');

const AUDIO_LEVEL_URI = 'urn:ietf:params:rtp-hdrext:ssrc-audio-level';
// -dBov from the audio level extension: louder than this is speech.
const SPEAKING_LEVEL = 50;
// Without the extension, DTX silence frames are a few bytes.
const SPEAKING_PAYLOAD_BYTES = 20;
const SPEAKER_HOLD_MS = 500;
const SPEAKER_TICK_MS = 200;
const SERVER_PROTOCOL = 16;

function newSid(prefix) {
  return prefix + crypto.randomBytes(6).toString('hex');
}

// werift marks an inactive section rejected (port 0); in a bundle that would
// take the bundle down for the client. Inactive is not rejected: port 9.
function unrejected(sdp) {
  return sdp.replace(/^m=(\w+) 0 /gm, 'm=$1 9 ');
}

// `sdp` with the direction `from` of the sections `mids` made `to`.
function withDirection(sdp, mids, from, to) {
  if (mids.size === 0) return sdp;
  const parts = sdp.split(/(?=^m=)/m);
  return parts.map((part) => {
    const mid = /^a=mid:(\S+)/m.exec(part)?.[1];
    if (!mid || !mids.has(mid)) return part;
    return part.replace(new RegExp(`^a=${from}(\r?)$`, 'm'), `a=${to}$1`);
  }).join('');
}

function response(kase, value) {
  return new proto.SignalResponse({ message: { case: kase, value } });
}

// Which track each m-section of an offer carries, and whether it still
// sends: mid -> { kind, trackId, streamId, sending }.
function sectionsOf(sdp) {
  const sections = new Map();
  let current = null;
  for (const line of sdp.split(/\r?\n/)) {
    if (line.startsWith('m=')) {
      current = { kind: line.slice(2).split(' ')[0], trackId: '', streamId: '', sending: true };
    } else if (current && /^a=(inactive|recvonly)\s*$/.test(line)) {
      current.sending = false;
    } else if (current && line.startsWith('a=mid:')) {
      sections.set(line.slice(6).trim(), current);
    } else if (current && line.startsWith('a=msid:')) {
      const [streamId, trackId] = line.slice(7).trim().split(' ');
      current.streamId = streamId ?? '';
      current.trackId = trackId ?? '';
    } else if (current && !current.trackId && /^a=ssrc:\d+ msid:/.test(line)) {
      const [streamId, trackId] = line.split('msid:')[1].trim().split(' ');
      current.streamId = streamId ?? '';
      current.trackId = trackId ?? '';
    }
  }
  return sections;
}

class Participant {
  constructor(room, claims, autoSubscribe) {
    this.room = room;
    this.claims = claims;
    this.sid = newSid('PA_');
    this.identity = claims.identity;
    this.name = claims.name;
    this.metadata = claims.metadata;
    this.canPublish = claims.canPublish;
    this.canSubscribe = claims.canSubscribe;
    this.autoSubscribe = autoSubscribe;
    this.joinedAt = Math.floor(Date.now() / 1000);
    this.state = proto.ParticipantInfo_State.JOINED;
    this.version = 1;
    this.socket = null;
    this.outbox = [];
    this.departTimer = null;
    this.publisher = null;
    this.subscriber = null;
    this.negotiating = false;
    this.renegotiate = false;
    // trackSid -> { info, cid, remote, lastLoudAt, level }
    this.published = new Map();
    // trackSid -> { sender, local, disabled, publisher }, tracks of others sent to us
    this.forwards = new Map();
    this.offerSections = new Map();
    // Sections of the publisher that stopped sending: their tracks ended.
    this.endedMids = new Set();
  }

  info() {
    return new proto.ParticipantInfo({
      sid: this.sid,
      identity: this.identity,
      name: this.name,
      metadata: this.metadata,
      state: this.state,
      tracks: [...this.published.values()].map((track) => track.info),
      joinedAt: BigInt(this.joinedAt),
      joinedAtMs: BigInt(this.joinedAt * 1000),
      version: this.version,
      isPublisher: this.published.size > 0,
    });
  }

  send(message) {
    const frame = message.toBinary();
    if (this.socket && this.socket.readyState === this.socket.OPEN) this.socket.send(frame);
    else this.outbox.push(frame);
  }

  attach(socket) {
    this.socket = socket;
    for (const frame of this.outbox.splice(0)) socket.send(frame);
  }
}

class Rooms {
  constructor(options) {
    this.options = options;
    this.rooms = new Map();
    // Seconds added to the clock that tokens are checked and issued by.
    this.clockOffset = 0;
    this.speakerTimer = setInterval(() => this.tickSpeakers(), SPEAKER_TICK_MS);
    this.speakerTimer.unref();
  }

  log(...args) {
    if (this.options.verbose) console.error('[double]', ...args);
  }

  iceServers() {
    return this.options.iceServers.map((server) => new proto.ICEServer(server));
  }

  now() {
    return Math.floor(Date.now() / 1000) + this.clockOffset;
  }

  // A new token for the participant's next resume, as the server hands out
  // before the one it joined with runs out. Tokens are never logged.
  refreshToken(participant) {
    const { identity, name, metadata, canPublish, canSubscribe, lifetimeSeconds } = participant.claims;
    const token = signToken(
      { identity, name, metadata, room: participant.room.name, lifetimeSeconds, canPublish, canSubscribe },
      this.options.secret,
      this.now(),
    );
    participant.send(response('refreshToken', token));
    this.log('refresh token to', identity);
  }

  // A test's command on the double's standard input:
  //   clock SECONDS    tokens are checked and issued as if that much later
  //   refresh          every participant gets a new token
  //   drop IDENTITY    closes that participant's signal socket (after what was sent on it)
  command(line) {
    const [verb, argument] = line.trim().split(/\s+/);
    const everyone = [...this.rooms.values()].flatMap((room) => [...room.participants.values()]);
    if (verb === 'clock') {
      this.clockOffset = Number(argument) || 0;
    } else if (verb === 'refresh') {
      for (const participant of everyone) this.refreshToken(participant);
    } else if (verb === 'drop') {
      for (const participant of everyone) {
        if (participant.identity === argument && participant.socket) participant.socket.close(4000, 'dropped');
      }
    } else if (verb) {
      this.log('unknown command', verb);
      return;
    }
    this.log('done', line.trim());
  }

  roomNamed(name) {
    let room = this.rooms.get(name);
    if (!room) {
      room = { name, sid: newSid('RM_'), createdAt: Math.floor(Date.now() / 1000), participants: new Map(), speaking: new Map(), levels: new Map() };
      this.rooms.set(name, room);
    }
    return room;
  }

  // A new signal socket: a join, or the resume of a participant whose socket dropped.
  open(socket, claims, query) {
    let room = this.roomNamed(claims.room);
    if (query.get('reconnect') === '1') {
      const participant = room.participants.get(query.get('sid') ?? '');
      if (!participant || participant.identity !== claims.identity) {
        const leave = new proto.LeaveRequest({
          canReconnect: false,
          reason: proto.DisconnectReason.STATE_MISMATCH,
          action: proto.LeaveRequest_Action.RECONNECT,
        });
        socket.send(response('leave', leave).toBinary());
        socket.close(1000, 'no such session');
        return;
      }
      this.log('resume', participant.identity);
      clearTimeout(participant.departTimer);
      participant.departTimer = null;
      if (participant.socket) participant.socket.terminate();
      this.listen(socket, participant);
      participant.send(response('reconnect', new proto.ReconnectResponse({ iceServers: this.iceServers() })));
      participant.attach(socket);
      // What went out on the dead socket before its close was noticed is
      // lost: the room as it stands now, and an offer still unanswered.
      const others = [...room.participants.values()].filter((p) => p !== participant).map((p) => p.info());
      if (others.length > 0) participant.send(response('update', new proto.ParticipantUpdate({ participants: others })));
      if (participant.negotiating && participant.subscriber?.localDescription) {
        const sdp = unrejected(participant.subscriber.localDescription.sdp);
        participant.send(response('offer', new proto.SessionDescription({ type: 'offer', sdp })));
      }
      return;
    }

    for (const other of room.participants.values()) {
      if (other.identity === claims.identity) {
        other.send(response('leave', new proto.LeaveRequest({
          canReconnect: false,
          reason: proto.DisconnectReason.DUPLICATE_IDENTITY,
          action: proto.LeaveRequest_Action.DISCONNECT,
        })));
        this.remove(other);
      }
    }
    // The last one leaving ended the room: the joiner starts it again.
    room = this.roomNamed(claims.room);
    const participant = new Participant(room, claims, query.get('auto_subscribe') !== '0');
    room.participants.set(participant.sid, participant);
    this.log('join', participant.identity, 'room', room.name);
    this.listen(socket, participant);
    participant.attach(socket);
    const others = [...room.participants.values()].filter((p) => p !== participant);
    participant.send(response('join', new proto.JoinResponse({
      room: new proto.Room({
        sid: room.sid,
        name: room.name,
        creationTime: BigInt(room.createdAt),
        numParticipants: room.participants.size,
      }),
      participant: participant.info(),
      otherParticipants: others.map((p) => p.info()),
      serverVersion: '1.8.0',
      iceServers: this.iceServers(),
      subscriberPrimary: false,
      pingInterval: this.options.pingInterval,
      pingTimeout: this.options.pingTimeout,
      serverInfo: new proto.ServerInfo({ version: '1.8.0', protocol: SERVER_PROTOCOL, nodeId: 'double' }),
    })));
    this.refreshToken(participant);
    this.broadcast(room, participant, false);
    // Who speaks already: later changes alone would leave a joiner unaware.
    const speaking = [...room.speaking].filter(([, active]) => active).map(([sid]) => sid);
    if (speaking.length > 0) {
      participant.send(response('speakersChanged', new proto.SpeakersChanged({
        speakers: speaking.map((sid) => new proto.SpeakerInfo({ sid, level: room.levels.get(sid) ?? 0, active: true })),
      })));
    }
    for (const other of others) {
      for (const [trackSid, track] of other.published) {
        if (track.remote) this.subscribe(participant, other, trackSid);
      }
    }
  }

  listen(socket, participant) {
    socket.on('message', (data, isBinary) => {
      if (participant.socket !== socket || !isBinary) return;
      let request;
      try {
        request = proto.SignalRequest.fromBinary(new Uint8Array(data));
      } catch {
        this.log('unreadable request from', participant.identity);
        return;
      }
      this.handle(participant, request).catch((error) => this.log('request failed:', error?.stack ?? error));
    });
    socket.on('close', () => {
      if (participant.socket !== socket) return;
      participant.socket = null;
      if (participant.state === proto.ParticipantInfo_State.DISCONNECTED) return;
      // A dropped socket: the session waits for a resume.
      this.log('socket lost', participant.identity);
      participant.departTimer = setTimeout(() => this.remove(participant), this.options.departureTimeout * 1000);
    });
  }

  async handle(participant, request) {
    const { case: kase, value } = request.message;
    if (kase !== 'ping' && kase !== 'pingReq') this.log('request', kase, 'from', participant.identity);
    switch (kase) {
      case 'offer':
        await this.answerPublisher(participant, value);
        break;
      case 'answer':
        await this.answered(participant, value.sdp);
        break;
      case 'trickle': {
        const pc = value.target === proto.SignalTarget.SUBSCRIBER ? participant.subscriber : participant.publisher;
        if (pc) await addClientCandidate(pc, value.candidateInit);
        break;
      }
      case 'addTrack':
        this.addTrack(participant, value);
        break;
      case 'mute':
        this.mute(participant, value.sid, value.muted);
        break;
      case 'trackSetting':
      case 'subscription': {
        const disabled = kase === 'trackSetting' ? value.disabled : !value.subscribe;
        for (const trackSid of value.trackSids) {
          const forward = participant.forwards.get(trackSid);
          if (!forward || forward.disabled === disabled) continue;
          forward.disabled = disabled;
          this.log(disabled ? 'pause' : 'resume', 'forwarding', trackSid, 'to', participant.identity);
          // A resumed picture starts from a keyframe.
          if (!disabled) this.requestKeyFrame(forward.publisher, trackSid);
        }
        break;
      }
      case 'leave':
        this.remove(participant);
        break;
      case 'ping':
        participant.send(response('pong', BigInt(Date.now())));
        break;
      case 'pingReq':
        participant.send(response('pongResp', new proto.Pong({
          lastPingTimestamp: value.timestamp,
          timestamp: BigInt(Date.now()),
        })));
        break;
      default:
        break;
    }
  }

  addTrack(participant, request) {
    if (!participant.canPublish) return;
    const trackSid = newSid('TR_');
    const info = new proto.TrackInfo({
      sid: trackSid,
      type: request.type,
      name: request.name,
      muted: request.muted,
      source: request.source,
      disableDtx: request.disableDtx,
      stereo: request.stereo,
      disableRed: request.disableRed,
      mimeType: request.type === proto.TrackType.VIDEO ? 'video/VP8' : 'audio/opus',
      stream: request.stream,
    });
    participant.published.set(trackSid, { info, cid: request.cid, remote: null, lastLoudAt: 0, level: 0 });
    participant.version += 1;
    participant.send(response('trackPublished', new proto.TrackPublishedResponse({ cid: request.cid, track: info })));
    this.broadcast(participant.room, participant, false);
  }

  unpublish(participant, trackSid) {
    if (!participant.published.delete(trackSid)) return;
    this.log('unpublish', trackSid, 'of', participant.identity);
    for (const other of participant.room.participants.values()) {
      if (other !== participant) this.unsubscribe(other, trackSid);
    }
    participant.version += 1;
    participant.send(response('trackUnpublished', new proto.TrackUnpublishedResponse({ trackSid })));
    this.broadcast(participant.room, participant, false);
  }

  mute(participant, trackSid, muted) {
    const track = participant.published.get(trackSid);
    if (!track || track.info.muted === muted) return;
    track.info.muted = muted;
    participant.version += 1;
    this.broadcast(participant.room, participant, true);
  }

  async answerPublisher(participant, offer) {
    if (!participant.publisher) {
      const pc = createPeer(this.options.host, (candidate) => {
        participant.send(response('trickle', new proto.TrickleRequest({
          candidateInit: candidate,
          target: proto.SignalTarget.PUBLISHER,
        })));
      });
      pc.ontrack = ({ track, transceiver }) => this.trackArrived(participant, track, transceiver);
      pc.connectionStateChange.subscribe((state) => this.log('publisher of', participant.identity, state));
      participant.publisher = pc;
    }
    for (const [mid, section] of sectionsOf(offer.sdp)) {
      if (offer.midToTrackId?.[mid]) section.trackId = offer.midToTrackId[mid];
      participant.offerSections.set(mid, section);
    }
    // A section that stopped sending ends its track, as a client's unpublish does.
    for (const [mid, section] of participant.offerSections) {
      if (!section.sending) participant.endedMids.add(mid);
    }
    for (const [trackSid, track] of [...participant.published]) {
      if (track.info.mid && participant.endedMids.has(track.info.mid)) this.unpublish(participant, trackSid);
    }
    // werift loses the bundle when a section before a new one is inactive:
    // it goes on seeing the ended sections as sending, which none feeds. It
    // also takes a bundle-only section (port 0) for a rejected one.
    const pc = participant.publisher;
    const ended = participant.endedMids;
    const sdp = unrejected(withDirection(offer.sdp, ended, 'inactive', 'sendonly'));
    await pc.setRemoteDescription({ type: 'offer', sdp });
    await pc.setLocalDescription(await pc.createAnswer());
    // werift recycles an inactive transceiver for the next remote section and
    // so loses the inactive one's mid, which the client's next offer still
    // carries: the client's sections keep their transceivers.
    for (const transceiver of pc.getTransceivers()) transceiver.usedForSender = true;
    const answer = withDirection(unrejected(pc.localDescription.sdp), ended, 'recvonly', 'inactive');
    participant.send(response('answer', new proto.SessionDescription({ type: 'answer', sdp: answer })));
  }

  // The publisher's media for one m-section: the pending track it belongs to,
  // by the client's track id in the section, else the oldest of its kind.
  trackArrived(participant, remote, transceiver) {
    // A renegotiation (an ICE restart after a resume) announces known sections again.
    for (const track of participant.published.values()) {
      if (track.remote === remote) return;
    }
    if (participant.endedMids.has(transceiver.mid)) return;
    const section = participant.offerSections.get(transceiver.mid) ?? { kind: remote.kind, trackId: '', streamId: '' };
    const kind = remote.kind === 'video' ? proto.TrackType.VIDEO : proto.TrackType.AUDIO;
    const pending = [...participant.published.entries()].filter(([, t]) => !t.remote && t.info.type === kind);
    const match = pending.find(([, t]) => t.cid && (t.cid === section.trackId || t.cid === section.streamId)) ?? pending[0];
    if (!match) {
      this.log('media without a track from', participant.identity);
      return;
    }
    const [trackSid, track] = match;
    track.remote = remote;
    track.receiver = transceiver.receiver;
    track.info.mid = transceiver.mid ?? '';
    const codec = transceiver.codecs[0];
    if (codec && codec.mimeType !== track.info.mimeType) {
      track.info.mimeType = codec.mimeType;
      participant.version += 1;
      this.broadcast(participant.room, participant, false);
    }
    this.log('media from', participant.identity, trackSid, track.info.mimeType);
    remote.onReceiveRtp.subscribe((rtp, extensions) => this.forward(participant, trackSid, track, rtp, extensions));
    for (const other of participant.room.participants.values()) {
      if (other !== participant) this.subscribe(other, participant, trackSid);
    }
  }

  forward(publisher, trackSid, track, rtp, extensions) {
    const audioLevel = extensions?.[AUDIO_LEVEL_URI];
    const loud = audioLevel ? audioLevel.level < SPEAKING_LEVEL : rtp.payload.length > SPEAKING_PAYLOAD_BYTES;
    if (loud) {
      track.lastLoudAt = Date.now();
      track.level = audioLevel ? 1 - audioLevel.level / 127 : 0.5;
    }
    let frame = null;
    for (const subscriber of publisher.room.participants.values()) {
      const forward = subscriber.forwards.get(trackSid);
      if (!forward || forward.disabled) continue;
      if (!frame) {
        // The publisher's extension ids mean nothing on the subscriber's connection.
        rtp.header.extensions = [];
        rtp.header.extension = false;
        frame = rtp.serialize();
      }
      forward.local.writeRtp(frame);
    }
  }

  subscribe(subscriber, publisher, trackSid) {
    if (!subscriber.autoSubscribe || !subscriber.canSubscribe || subscriber.forwards.has(trackSid)) return;
    const track = publisher.published.get(trackSid);
    if (!subscriber.subscriber) {
      subscriber.subscriber = createPeer(this.options.host, (candidate) => {
        subscriber.send(response('trickle', new proto.TrickleRequest({
          candidateInit: candidate,
          target: proto.SignalTarget.SUBSCRIBER,
        })));
      });
      subscriber.subscriber.connectionStateChange.subscribe((state) => this.log('subscriber of', subscriber.identity, state));
    }
    const kind = track.info.type === proto.TrackType.VIDEO ? 'video' : 'audio';
    const local = new MediaStreamTrack({ kind });
    const transceiver = subscriber.subscriber.addTransceiver(local, { direction: 'sendonly' });
    transceiver.sender.streamIds = [`${publisher.sid}|${trackSid}`];
    transceiver.sender.trackId = trackSid;
    // RTP is forwarded as it came: the subscriber is offered the publisher's codec only.
    const mime = track.info.mimeType.toLowerCase();
    const same = subscriber.subscriber.config.codecs[kind].filter((codec) => codec.mimeType.toLowerCase() === mime);
    if (same.length > 0) transceiver.codecs = same;
    transceiver.sender.onPictureLossIndication.subscribe(() => this.pictureLost(subscriber, publisher, trackSid));
    subscriber.forwards.set(trackSid, { sender: transceiver.sender, local, disabled: false, publisher });
    this.log('forward', trackSid, 'to', subscriber.identity);
    this.negotiateSubscriber(subscriber).catch((error) => this.log('subscriber offer failed:', error?.stack ?? error));
  }

  // A subscriber lost the picture (or resumes it): passed on to the publisher.
  pictureLost(subscriber, publisher, trackSid) {
    this.log('picture loss of', trackSid, 'from', subscriber.identity);
    this.requestKeyFrame(publisher, trackSid);
  }

  requestKeyFrame(publisher, trackSid) {
    const track = publisher.published.get(trackSid);
    if (track?.remote && track.receiver && track.info.type === proto.TrackType.VIDEO) {
      track.receiver.sendRtcpPLI(track.remote.ssrc).catch(() => {});
    }
  }

  unsubscribe(subscriber, trackSid) {
    const forward = subscriber.forwards.get(trackSid);
    if (!forward) return;
    subscriber.forwards.delete(trackSid);
    forward.local.stop();
    if (subscriber.subscriber && subscriber.state !== proto.ParticipantInfo_State.DISCONNECTED) {
      subscriber.subscriber.removeTrack(forward.sender);
      this.negotiateSubscriber(subscriber).catch((error) => this.log('subscriber offer failed:', error?.stack ?? error));
    }
  }

  // One offer at a time: changes during a negotiation make one more offer after its answer.
  async negotiateSubscriber(subscriber) {
    if (subscriber.negotiating) {
      subscriber.renegotiate = true;
      return;
    }
    subscriber.negotiating = true;
    const pc = subscriber.subscriber;
    await pc.setLocalDescription(await pc.createOffer());
    const sdp = unrejected(pc.localDescription.sdp);
    subscriber.send(response('offer', new proto.SessionDescription({ type: 'offer', sdp })));
  }

  async answered(subscriber, sdp) {
    if (!subscriber.subscriber || !subscriber.negotiating) return;
    await subscriber.subscriber.setRemoteDescription({ type: 'answer', sdp });
    subscriber.negotiating = false;
    if (subscriber.renegotiate) {
      subscriber.renegotiate = false;
      await this.negotiateSubscriber(subscriber);
    }
  }

  // Tells the room (and, with self, the participant) how a participant now stands.
  broadcast(room, participant, self) {
    const update = response('update', new proto.ParticipantUpdate({ participants: [participant.info()] }));
    for (const other of room.participants.values()) {
      if (other !== participant || self) other.send(update);
    }
  }

  remove(participant) {
    if (participant.state === proto.ParticipantInfo_State.DISCONNECTED) return;
    const room = participant.room;
    this.log('leave', participant.identity);
    clearTimeout(participant.departTimer);
    participant.state = proto.ParticipantInfo_State.DISCONNECTED;
    participant.version += 1;
    room.participants.delete(participant.sid);
    room.speaking.delete(participant.sid);
    room.levels.delete(participant.sid);
    for (const other of room.participants.values()) {
      for (const trackSid of participant.published.keys()) this.unsubscribe(other, trackSid);
    }
    for (const forward of participant.forwards.values()) forward.local.stop();
    participant.forwards.clear();
    participant.publisher?.close();
    participant.subscriber?.close();
    const update = response('update', new proto.ParticipantUpdate({ participants: [participant.info()] }));
    for (const other of room.participants.values()) other.send(update);
    if (participant.socket) participant.socket.close(1000, 'left');
    if (room.participants.size === 0) this.rooms.delete(room.name);
  }

  // Speakers: who was loud lately on an unmuted track; changes go to the whole room.
  tickSpeakers() {
    const now = Date.now();
    for (const room of this.rooms.values()) {
      const changed = [];
      for (const participant of room.participants.values()) {
        let level = 0;
        for (const track of participant.published.values()) {
          if (!track.info.muted && track.remote && now - track.lastLoudAt < SPEAKER_HOLD_MS) level = Math.max(level, track.level);
        }
        room.levels.set(participant.sid, level);
        const was = room.speaking.get(participant.sid) ?? false;
        if ((level > 0) !== was) {
          room.speaking.set(participant.sid, level > 0);
          changed.push(new proto.SpeakerInfo({ sid: participant.sid, level, active: level > 0 }));
        }
      }
      if (changed.length === 0) continue;
      const message = response('speakersChanged', new proto.SpeakersChanged({ speakers: changed }));
      for (const participant of room.participants.values()) participant.send(message);
    }
  }

  close() {
    clearInterval(this.speakerTimer);
    for (const room of [...this.rooms.values()]) {
      for (const participant of [...room.participants.values()]) this.remove(participant);
    }
  }
}

module.exports = { Rooms };
