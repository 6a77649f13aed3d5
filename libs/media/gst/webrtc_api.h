#pragma once

// The few webrtcbin and libnice declarations the engine needs. Their
// development headers come only with a package that pulls in far more than
// media; the libraries themselves are part of the runtime plug-ins.

#include <gst/gst.h>
#include <gst/sdp/sdp.h>

extern "C" {

typedef enum {
    GST_WEBRTC_SDP_TYPE_OFFER = 1,
    GST_WEBRTC_SDP_TYPE_PRANSWER,
    GST_WEBRTC_SDP_TYPE_ANSWER,
    GST_WEBRTC_SDP_TYPE_ROLLBACK,
} GstWebRTCSDPType;

typedef struct {
    GstWebRTCSDPType type;
    GstSDPMessage *sdp;
} GstWebRTCSessionDescription;

typedef enum {
    GST_WEBRTC_PEER_CONNECTION_STATE_NEW,
    GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING,
    GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED,
    GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED,
    GST_WEBRTC_PEER_CONNECTION_STATE_FAILED,
    GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED,
} GstWebRTCPeerConnectionState;

typedef enum {
    GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_NONE,
    GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE,
    GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
    GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY,
    GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV,
} GstWebRTCRTPTransceiverDirection;

/// Takes ownership of `sdp`.
GstWebRTCSessionDescription *gst_webrtc_session_description_new(GstWebRTCSDPType type, GstSDPMessage *sdp);
void gst_webrtc_session_description_free(GstWebRTCSessionDescription *desc);
GType gst_webrtc_session_description_get_type(void);

typedef struct _NiceAgent NiceAgent;
typedef struct _NiceAddress NiceAddress;
NiceAddress *nice_address_new(void);
void nice_address_free(NiceAddress *addr);
gboolean nice_address_set_from_string(NiceAddress *addr, const gchar *str);
gboolean nice_agent_add_local_address(NiceAgent *agent, const NiceAddress *addr);

} // extern "C"
