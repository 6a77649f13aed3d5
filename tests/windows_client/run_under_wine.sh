#!/usr/bin/env bash
# The Windows client under Wine against the local backend on loopback, as a
# user would meet it: the sign-in page, alice signs in, the dashboard with
# "Quenli Lounge" and #general, a message sent there reaches a Linux client
# on the same backend, and a second start shows the first window and ends
# with 0. Each step's screen is kept in OUT; the client's resident memory at
# the dashboard goes to OUT/memory.txt.
# Usage: run_under_wine.sh WINDOWS_BUILD LINUX_BUILD OUT
#        run_under_wine.sh --missing-qt|--missing-wine   (says what is missing; exit 77 = skipped)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [[ ${1:-} == --missing-qt ]]; then
  echo "windows_client: skipped: no Qt for Windows in the cache; 'bash scripts/windows-qt' builds it" \
       "(then configure this build again)"
  exit 77
fi
if [[ ${1:-} == --missing-wine ]]; then
  echo "windows_client: skipped: wine64 or Xvfb is missing; scripts/setup installs them"
  exit 77
fi
windows=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
out=$(mkdir -p "$3" && cd "$3" && pwd)
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)

# The client's own platform settings, not those of the test run.
unset QT_QPA_PLATFORM
# The Win32 tests' prefix, booted by their fixture.
export WINEPREFIX=$linux/win32/wine/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[[ -f $WINEPREFIX/.quenli-ready ]] || { echo "windows_client: no Wine prefix (the win32_wine_start fixture makes it)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quenli-windows.XXXXXX")
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  bash "$root/scripts/backend" stop --dir "$work/backend" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "windows_client: $*"
  echo "--- Windows client log"; cat "$work/client.log" 2>/dev/null || true
  echo "--- Linux peer log"; cat "$work/peer.log" 2>/dev/null || true
  exit 1
}
# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# A private display.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

# Saves the screen once it has stopped changing (two equal grabs in a row)
# and, given an earlier step's name, once it differs from that step's screen.
shot() {
  local name=$1 unlike="" previous="" now
  [[ -n ${2:-} ]] && unlike=$(convert "$out/$2.png" rgb:- | md5sum)
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    import -window root "$work/grab.png"
    now=$(convert "$work/grab.png" rgb:- | md5sum)
    [[ $now == "$previous" && $now != "$unlike" ]] && break
    previous=$now
    sleep 0.5
  done
  cp "$work/grab.png" "$out/$name.png"
  echo "windows_client: saved $out/$name.png"
}

bash "$root/scripts/backend" start --demo --dir "$work/backend" \
  --gateway "$linux/backend/gateway/quenli_gateway" >"$work/backend.env"
export $(grep -E '^QUENLI_(BACKEND_URL|ANON_KEY|DB_URL)=' "$work/backend.env" | xargs)

text="Hello from Windows $(date +%s%N)"
"$linux/tests/windows_client/windows_client_peer" "$QUENLI_BACKEND_URL" "$QUENLI_ANON_KEY" \
  bob@quenli.local quenli-demo "$text" >"$work/peer.log" 2>&1 &
peer=$!
pids+=($peer)
wait_for 60 grep -q '^subscribed' "$work/peer.log" || fail "the Linux client did not join the feed"

# No sign-in kept from an earlier run: the client's folder and credentials go.
rm -rf "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/quenli_app"
"$wine64" reg delete 'HKCU\Software\Wine\Credential Manager' /f >/dev/null 2>&1 || true

"$wine64" "$windows/quenli_app.exe" >"$work/client.log" 2>&1 </dev/null &
client=$!
pids+=($client)
wait_for 120 xdotool search --onlyvisible --name '^Quenli$' >/dev/null || fail "no window titled Quenli"
window=$(xdotool search --onlyvisible --name '^Quenli$' | head -1)
shot 1-sign-in

xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool type --delay 40 alice
xdotool key Tab
xdotool type --delay 40 quenli-demo
xdotool key Return
shot 2-dashboard 1-sign-in
echo "Windows client under Wine at the dashboard: $(awk '/VmRSS/ {print $2, $3}' "/proc/$client/status")" \
  >"$out/memory.txt"

# The composer of the open channel takes the message.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 40)) click 1
xdotool type --delay 20 "$text"
xdotool key Return
wait_for 60 bash -c "! kill -0 $peer 2>/dev/null" || fail "the Linux client never received the message"
wait "$peer" || fail "the Linux client failed"
general=$(psql "$QUENLI_DB_URL" -Atc "select c.name from messages m join channels c on c.id = m.channel_id
  join users u on u.id = m.user_id where m.content = '$text' and u.username = 'alice'")
[[ $general == general ]] || fail "the message is not alice's in #general (found: '$general')"
shot 3-sent 2-dashboard

# Closing the window hides it to the tray; a second start asks the first to
# show it again and ends with 0.
xdotool mousemove $((X + WIDTH - 24)) $((Y + 15)) click 1
wait_for 30 bash -c "! xdotool search --onlyvisible --name '^Quenli$' >/dev/null" || fail "closing did not hide the window"
shot 4-hidden-to-tray 3-sent
rc=0
timeout 120 "$wine64" "$windows/quenli_app.exe" >"$work/second.log" 2>&1 </dev/null || rc=$?
[[ $rc == 0 ]] || { cat "$work/second.log"; fail "the second start ended with $rc"; }
kill -0 "$client" 2>/dev/null || fail "the first instance ended"
wait_for 30 xdotool search --onlyvisible --name '^Quenli$' >/dev/null || fail "the first window is not shown"
shot 5-shown-by-second-start 4-hidden-to-tray
echo "windows_client: all steps passed"
