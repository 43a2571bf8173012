#!/usr/bin/env bash
# scripts/run on a desktop of the test's own (X server, session bus with a
# tray register, unlocked keyring), without building:
#   run_script_test.sh <source dir> <build dir> online
#     with no server set, the tray shows a nine-digit number within 10 s;
#   run_script_test.sh <source dir> <build dir> no-display
#     without a display it says so and fails.
set -euo pipefail
source_dir=$1 build_dir=$2 case=$3

work=$(mktemp -d)
pids=()
cleanup() {
  for (( i = ${#pids[@]} - 1; i >= 0; i-- )); do kill "${pids[i]}" 2>/dev/null || true; wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config LANGUAGE=es ORVANE_BUILD_DIR=$build_dir ORVANE_RUN_DIR=$work/run
mkdir -p "$HOME"

if [[ $case == no-display ]]; then
  unset DISPLAY WAYLAND_DISPLAY
  if output=$("$source_dir/scripts/run" --no-build 2>&1); then echo "scripts/run succeeded without a display"; exit 1; fi
  grep -q "needs a desktop" <<<"$output" || { echo "unexpected message: $output"; exit 1; }
  exit 0
fi

Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for_file() { for (( i = 0; i < 100; i++ )); do [[ -s $1 ]] && return 0; sleep 0.1; done; return 1; }
wait_for_file "$work/display"
export DISPLAY=:$(cat "$work/display")

cat >"$work/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --nosyslog --print-address=1 >"$work/bus" &
pids+=($!)
wait_for_file "$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")

"$build_dir/testing/tray/orvane-test-tray-watcher" >"$work/tray" &
pids+=($!)
wait_for_file "$work/tray"
printf 'orvane test password' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >/dev/null 2>&1 &
pids+=($!)

"$source_dir/scripts/run" --no-build >"$work/run.log" 2>&1 &
pids+=($!)

number=""
for (( i = 0; i < 100; i++ )); do
  item=$(sed -n 's/^registered //p' "$work/tray" | head -1)
  if [[ -n $item ]]; then
    number=$(gdbus call --session -d "$item" -o /StatusNotifierItem -m org.freedesktop.DBus.Properties.Get \
      org.kde.StatusNotifierItem ToolTip 2>/dev/null | grep -o 'Tu número: [0-9]\{3\} [0-9]\{3\} [0-9]\{3\}' || true)
    [[ -n $number ]] && break
  fi
  sleep 0.1
done
if [[ -z $number ]]; then
  echo "no nine-digit number in the tray within 10 s"; cat "$work/run.log"; exit 1
fi
echo "$number"
# Orvane ends first, then scripts/run stops the servers it started.
run_pid=${pids[-1]}
kill $(pgrep -P "$run_pid") 2>/dev/null || true
wait "$run_pid" 2>/dev/null || true
