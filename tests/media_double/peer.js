// The double's side of the two peer connections of each participant: werift
// as an ICE-lite peer with host candidates on one loopback address only, so
// it never gathers from other interfaces and never asks a STUN server.
'use strict';

const {
  RTCPeerConnection,
  useOPUS,
  useVP8,
  useVP9,
  useAudioLevelIndication,
  useSdesMid,
} = require('werift');

function peerConfig(host) {
  return {
    iceServers: [],
    iceLite: true,
    iceUseIpv4: false,
    iceUseIpv6: false,
    iceAdditionalHostAddresses: [host],
    iceInterfaceAddresses: { udp4: host },
    bundlePolicy: 'max-bundle',
    codecs: {
      audio: [useOPUS()],
      video: [useVP8(), useVP9()],
    },
    headerExtensions: {
      audio: [useSdesMid(), useAudioLevelIndication()],
      video: [useSdesMid()],
    },
  };
}

function createPeer(host, onCandidate) {
  const pc = new RTCPeerConnection(peerConfig(host));
  pc.onicecandidate = ({ candidate }) => {
    if (candidate) onCandidate(JSON.stringify(candidate.toJSON()));
  };
  return pc;
}

// A candidate from the client as RTCIceCandidateInit JSON. An ICE-lite peer
// only answers checks, so it needs none; mDNS names are dropped rather than
// resolved on the network.
async function addClientCandidate(pc, candidateInit) {
  let init;
  try {
    init = JSON.parse(candidateInit);
  } catch {
    return;
  }
  if (!init || typeof init.candidate !== 'string' || init.candidate === '') return;
  if (/\s[^\s]+\.local\s/.test(init.candidate)) return;
  try {
    await pc.addIceCandidate(init);
  } catch {
    // a candidate for a section the peer does not know: harmless
  }
}

module.exports = { createPeer, addClientCandidate };
