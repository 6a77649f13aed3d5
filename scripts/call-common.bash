# Sourced by scripts/voice-call and scripts/video-call: what both need to put
# two real clients in one call, inside the private network namespace they
# have re-entered themselves in. Expects root, out and build to be set and
# the names of its clients in call_clients; starts the demo backend, the
# media server double and one PulseAudio server with null sinks
# <name>_mic and <name>_out for each client, and stops all of it on exit.
for tool in Xvfb import xdotool pulseaudio pactl gst-launch-1.0 node python3; do
    command -v "$tool" >/dev/null || { echo "${0##*/}: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quenli-call.XXXXXX")
chmod 755 "$work"
pids=()
stop() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    bash "$root/scripts/backend" stop --dir "$work/backend" >/dev/null 2>&1 || true
    pulseaudio --kill 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT

# The room tokens' secret, shared by the gateway and the double, fresh per run.
export QUENLI_LIVEKIT_API_SECRET=$(python3 -c 'import secrets; print(secrets.token_hex(24))')
bash "$root/scripts/backend" start --demo --dir "$work/backend" \
    --gateway "$build/backend/gateway/quenli_gateway" >"$work/backend.env"
export $(grep -E '^QUENLI_(BACKEND_URL|ANON_KEY)=' "$work/backend.env" | xargs)

node "$root/tests/media_double/server.js" --secret "$QUENLI_LIVEKIT_API_SECRET" --port 0 --verbose \
    >"$work/double.log" 2>&1 < <(sleep infinity) &
pids+=($!)
for _ in $(seq 100); do grep -q "listening on" "$work/double.log" && break; sleep 0.1; done
port=$(sed -n 's/.*listening on \([0-9]*\).*/\1/p' "$work/double.log")
[[ -n "$port" ]] || { echo "${0##*/}: the media double did not start" >&2; cat "$work/double.log" >&2; exit 1; }
export QUENLI_MEDIA_URL=ws://127.0.0.1:$port QUENLI_ICE_ADDRESSES=127.0.0.2

# One sound server for both clients; everything a client plays or records
# goes through sinks of its own.
export PULSE_RUNTIME_PATH=$work/pulse PULSE_SERVER=unix:$work/pulse/native
mkdir -p "$work/pulse"
sinks=()
for name in "${call_clients[@]}"; do
    sinks+=(-L "module-null-sink sink_name=${name}_mic" -L "module-null-sink sink_name=${name}_out")
done
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" "${sinks[@]}" \
    >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

unset QT_QPA_PLATFORM
client() { # name display [VAR=value ...]: the client on its own Xvfb display
    local name=$1 display=$2
    shift 2
    Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    mkdir -p "$work/$name/run" && chmod 700 "$work/$name/run"
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
    env HOME="$work/$name" XDG_RUNTIME_DIR="$work/$name/run" DISPLAY=":$display" \
        PULSE_SOURCE="${name}_mic.monitor" PULSE_SINK="${name}_out" ASAN_OPTIONS=detect_leaks=0 "$@" \
        "$build/quenli_app" >"$work/$name.log" 2>&1 &
    pids+=($!)
}
signIn() { # name display
    DISPLAY=:$2 xdotool type --delay 30 "$1"
    DISPLAY=:$2 xdotool key Tab
    DISPLAY=:$2 xdotool type --delay 30 quenli-demo
    DISPLAY=:$2 xdotool key Return
}
click() { DISPLAY=:$1 xdotool mousemove "$2" "$3" click 1; }
waitForLog() { # count pattern: until the double's log has that many lines matching
    for _ in $(seq 150); do
        [[ $(grep -c "$2" "$work/double.log") -ge $1 ]] && return 0
        sleep 0.1
    done
    return 1
}
