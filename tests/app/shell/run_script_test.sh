#!/usr/bin/env bash
# scripts/run on a desktop of the test's own (X server, session bus with a
# tray register, unlocked keyring), without building:
#   run_script_test.sh <source dir> <build dir> online
#     with no server set, the tray shows a nine-digit number within 20 s, and
#     the stand-ins' signing seed is readable by its owner only;
#   run_script_test.sh <source dir> <build dir> restart
#     started a second time, the computer shows the same number;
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

# Starts scripts/run, prints the number its tray item shows within 20 s, then
# ends Orvane, after which scripts/run stops the servers it started.
number_of_a_run() {
  # The tray items of the runs before register first.
  local earlier
  earlier=$(grep -c '^registered ' "$work/tray" || true)
  "$source_dir/scripts/run" --no-build >"$work/run.log" 2>&1 &
  local run_pid=$! number="" item
  for (( i = 0; i < 200; i++ )); do
    item=$(sed -n 's/^registered //p' "$work/tray" | sed -n "$((earlier + 1))p")
    if [[ -n $item ]]; then
      number=$(gdbus call --session -d "$item" -o /StatusNotifierItem -m org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierItem ToolTip 2>/dev/null | grep -o 'Tu número: [0-9]\{3\} [0-9]\{3\} [0-9]\{3\}' || true)
      [[ -n $number ]] && break
    fi
    sleep 0.1
  done
  kill $(pgrep -P "$run_pid") 2>/dev/null || true
  wait "$run_pid" 2>/dev/null || true
  if [[ -z $number ]]; then
    echo "no nine-digit number in the tray within 20 s" >&2; cat "$work/run.log" >&2; return 1
  fi
  echo "$number"
}

first=$(number_of_a_run)
echo "$first"
case $case in
  online)
    mode=$(stat -c %a "$ORVANE_RUN_DIR/local-servers/seed")
    [[ $mode == 600 ]] || { echo "the signing seed has mode $mode"; exit 1; }
    ;;
  restart)
    again=$(number_of_a_run)
    echo "again: $again"
    [[ $again == "$first" ]] || { echo "the second start showed another number"; exit 1; }
    ;;
esac
