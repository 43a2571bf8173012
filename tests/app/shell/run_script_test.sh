#!/usr/bin/env bash
# scripts/run on a desktop of the test's own (X server, session bus with a
# tray register, unlocked keyring), without building:
#   run_script_test.sh <source dir> <build dir> online
#     with no server set, the tray shows a nine-digit number within 20 s, and
#     the stand-ins' signing seed and their output with the sign-in codes are
#     readable by their owner only;
#   run_script_test.sh <source dir> <build dir> restart
#     started a second time, the computer shows the same number;
#   run_script_test.sh <source dir> <build dir> exposed-seed
#     a signing seed that others could read is replaced by a new one;
#   run_script_test.sh <source dir> <build dir> together
#     a first and a second instance started at once share one set of
#     stand-ins, and both show the same numbers when started again;
#   run_script_test.sh <source dir> <build dir> server
#     with ORVANE_SERVER set, Orvane's profile names that server, as it is
#     written, and no stand-in is started;
#   run_script_test.sh <source dir> <build dir> chosen-server
#     a server chosen in Orvane's settings after a start on the stand-ins is
#     kept at the next start, which starts no stand-in, and scripts/run says
#     which server Orvane uses each time;
#   run_script_test.sh <source dir> <build dir> malformed-server
#     an ORVANE_SERVER that is no address Orvane may use, or one given with
#     --second, is refused in one line with status 2 before anything starts,
#     and one whose port is not 1-65535 is refused for its port;
#   run_script_test.sh <source dir> <build dir> no-display
#     without a display it says so and fails, but an ORVANE_SERVER it
#     refuses is refused first, with status 2;
#   run_script_test.sh <source dir> <build dir> own-bus
#     started outside a session bus, Orvane (in demo mode) runs on a bus
#     that ends with it;
#   run_script_test.sh <source dir> <build dir> sound-server
#     with a sound server started as the README says, without
#     XDG_RUNTIME_DIR, Orvane (in demo mode) is started in an environment
#     where libpulse reaches that server.
set -euo pipefail
source_dir=$1 build_dir=$2 case=$3

work=$(mktemp -d)
pids=()
# In a sanitizer build, the programs' sanitizers write their reports to files
# of their own, all but the undefined-behaviour sanitizer, which (built by
# GCC) writes them among the programs' error output; any report of any kind
# fails the test. The leak checker passes over what the tests' suppressions
# name, as for the programs the other tests start. Other builds read none of
# this.
mkdir "$work/sanitizer"
for variable in TSAN_OPTIONS ASAN_OPTIONS UBSAN_OPTIONS; do
  export "$variable=${!variable:+${!variable}:}log_path=$work/sanitizer/report"
done
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$source_dir/tests/support/lsan_suppressions.txt"
report_openings=(-e "WARNING: ThreadSanitizer" -e "ERROR: AddressSanitizer" -e "ERROR: LeakSanitizer"
  -e "runtime error:")
# Keeps the programs' output so far for the check at the end: the next start
# of scripts/run writes over it. Called once every program a start made has
# ended (end_runs).
keep_output() {
  cat "$work"/*.log "$work"/*.out "$work"/run/local-servers/*.out >>"$work/sanitizer/output" 2>/dev/null || true
}
cleanup() {
  local status=$?
  for (( i = ${#pids[@]} - 1; i >= 0; i-- )); do kill "${pids[i]}" 2>/dev/null || true; wait "${pids[i]}" 2>/dev/null || true; done
  keep_output
  local file
  for file in "$work"/sanitizer/*; do
    grep -qs "${report_openings[@]}" "$file" || continue
    echo "the sanitizer reported, in $(basename "$file"):" >&2
    cat "$file" >&2
    status=1
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config LANGUAGE=es ORVANE_BUILD_DIR=$build_dir ORVANE_RUN_DIR=$work/run
mkdir -p "$HOME"

if [[ $case == malformed-server ]]; then
  # A display that is not there: only the check may answer.
  export DISPLAY=:99
  refused=("127.0.0.1:8080" "localhost:8080" "servidor.ejemplo" "ftp://x" "http://remote.example"
    "http://127.0.0.1:9/a|b" "https://orvane.example/a b" $'https://orvane.example/\nserver=http://x')
  for value in "${refused[@]}" --second; do
    arguments=(--no-build)
    if [[ $value == --second ]]; then arguments+=(--second); value=http://127.0.0.1:9/; fi
    status=0
    ORVANE_SERVER=$value "$source_dir/scripts/run" "${arguments[@]}" >"$work/out" 2>&1 || status=$?
    what="ORVANE_SERVER=$(printf %q "$value") ${arguments[*]}"
    [[ $status == 2 ]] || { echo "$what: status $status"; cat "$work/out"; exit 1; }
    [[ $(wc -l <"$work/out") == 1 ]] || { echo "$what: not one line:"; cat "$work/out"; exit 1; }
    grep -q -e "ORVANE_SERVER" "$work/out" || { echo "$what: $(cat "$work/out")"; exit 1; }
    [[ ! -e $ORVANE_RUN_DIR ]] || { echo "$what: the run folder was made"; exit 1; }
  done
  for value in http://127.0.0.1:0/ https://orvane.example:65536/; do
    status=0
    ORVANE_SERVER=$value "$source_dir/scripts/run" --no-build >"$work/out" 2>&1 || status=$?
    [[ $status == 2 ]] || { echo "$value: status $status"; cat "$work/out"; exit 1; }
    grep -q "port must be 1-65535" "$work/out" || { echo "$value: $(cat "$work/out")"; exit 1; }
  done
  exit 0
fi

if [[ $case == no-display ]]; then
  unset DISPLAY WAYLAND_DISPLAY
  if output=$("$source_dir/scripts/run" --no-build 2>&1); then echo "scripts/run succeeded without a display"; exit 1; fi
  grep -q "needs a desktop" <<<"$output" || { echo "unexpected message: $output"; exit 1; }
  status=0
  output=$(ORVANE_SERVER=http://127.0.0.1:0/ "$source_dir/scripts/run" --no-build 2>&1) || status=$?
  [[ $status == 2 && $output == *"port must be 1-65535"* ]] ||
    { echo "a bad address without a display: status $status: $output"; exit 1; }
  exit 0
fi

Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for_file() { for (( i = 0; i < 100; i++ )); do [[ -s $1 ]] && return 0; sleep 0.1; done; return 1; }
wait_for_file "$work/display"
export DISPLAY=:$(cat "$work/display")

# The orvane process that a start of scripts/run became or started, if any yet.
orvane_of_run() {
  if [[ $(ps -o comm= -p "$1") == orvane ]]; then echo "$1"; else pgrep -x orvane -P "$1" || true; fi
}

# The processes named $1 started for this test's programs: they alone have its home.
ours() {
  local pid
  for pid in $(pgrep -x "$1" || true); do
    grep -qxzF "HOME=$HOME" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
  done
  return 0
}

if [[ $case == sound-server ]]; then
  # A shell on a bare X server: no runtime folder, no sound server named.
  unset XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS PULSE_SERVER PULSE_RUNTIME_PATH PULSE_COOKIE PULSE_CLIENTCONFIG
  # The server's folder is made in the test's own temporary folder, and the
  # server talks to no display and no session bus.
  export TMPDIR=$work/tmp
  mkdir "$TMPDIR"
  env -u DISPLAY pulseaudio --start --exit-idle-time=-1 2>"$work/pulseaudio.log" ||
    { echo "pulseaudio did not start:"; cat "$work/pulseaudio.log"; exit 1; }
  server_folder=$(realpath "$XDG_CONFIG_HOME"/pulse/*-runtime)
  pids+=($(cat "$server_folder/pid"))
  "$source_dir/scripts/run" --no-build --demo >"$work/run.log" 2>&1 &
  run_pid=$!
  pids+=($run_pid)
  orvane_pid=
  for (( i = 0; i < 200; i++ )); do
    orvane_pid=$(orvane_of_run "$run_pid")
    [[ -n $orvane_pid ]] && break
    sleep 0.1
  done
  [[ -n $orvane_pid ]] || { echo "Orvane did not start within 20 s"; cat "$work/run.log"; exit 1; }
  pids+=($orvane_pid)
  # The server libpulse reaches in Orvane's environment. A server started on
  # demand there instead would be another one, ended with the test's home.
  mapfile -d '' orvane_environment <"/proc/$orvane_pid/environ"
  reached=$(env -i "${orvane_environment[@]}" LANGUAGE= LC_ALL=C pactl info 2>&1 || true)
  pids+=($(ours pulseaudio))
  [[ $reached == *"Server String: $server_folder/native"* ]] ||
    { echo "Orvane's environment reaches no server at $server_folder/native:"; echo "$reached"; exit 1; }
  exit 0
fi

if [[ $case == own-bus ]]; then
  unset DBUS_SESSION_BUS_ADDRESS
  # The buses started for this test's programs.
  buses() { ours dbus-daemon; }
  "$source_dir/scripts/run" --no-build --demo >"$work/run.log" 2>&1 &
  run_pid=$!
  # Orvane is up once its windows show; by then it has its bus.
  orvane_pid= bus= shown=
  for (( i = 0; i < 200; i++ )); do
    [[ -n $orvane_pid ]] || orvane_pid=$(orvane_of_run "$run_pid")
    bus=$(buses)
    xwininfo -root -tree 2>/dev/null | grep -qF '("orvane" "Orvane")' && shown=1
    [[ -n $orvane_pid && -n $bus && -n $shown ]] && break
    sleep 0.1
  done
  [[ -n $orvane_pid && -n $bus && -n $shown ]] || {
    echo "Orvane ($orvane_pid), its bus ($bus) and its windows (${shown:-none}) did not all come within 20 s"
    cat "$work/run.log"
    exit 1
  }
  # Orvane quits.
  kill "$orvane_pid"
  wait "$run_pid" 2>/dev/null || true
  for (( i = 0; i < 100; i++ )); do [[ -z $(buses) ]] && break; sleep 0.1; done
  left=$(buses)
  if [[ -n $left ]]; then
    kill $left
    echo "a bus was left running after Orvane quit: $left"
    exit 1
  fi
  exit 0
fi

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

# The number a tray item shows, if it shows one yet.
tray_number() {
  gdbus call --session -d "$1" -o /StatusNotifierItem -m org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierItem ToolTip 2>/dev/null | grep -o 'Tu número: [0-9]\{3\} [0-9]\{3\} [0-9]\{3\}' || true
}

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
      number=$(tray_number "$item")
      [[ -n $number ]] && break
    fi
    sleep 0.1
  done
  end_runs "$run_pid"
  if [[ -z $number ]]; then
    echo "no nine-digit number in the tray within 20 s" >&2; cat "$work/run.log" >&2; return 1
  fi
  echo "$number"
}

servers=$ORVANE_RUN_DIR/local-servers
# The address a profile's settings name, without the quotes scripts/run
# writes around it.
profile_server() {
  sed -n 's/^server="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$ORVANE_RUN_DIR/profiles/$1/config/Orvane/Orvane.conf" \
    2>/dev/null || true
}

# Ends the given runs of scripts/run by ending their children, also those
# that a run waiting for the other one starts later (for at most 10 s), and
# waits until those children have ended too (at most 10 s more): what they
# wrote, the sanitizers' leak reports among it, is then whole, and is kept.
end_runs() {
  local run running child children=() ended=()
  for (( i = 0; i < 100; i++ )); do
    running=0
    for run in "$@"; do
      kill -0 "$run" 2>/dev/null || continue
      running=1
      children=($(pgrep -P "$run" || true))
      ended+=("${children[@]}")
      kill "${children[@]}" 2>/dev/null || true
    done
    (( running )) || break
    sleep 0.1
  done
  wait "$@" 2>/dev/null || true
  for (( i = 0; i < 100; i++ )); do
    running=0
    for child in "${ended[@]}"; do kill -0 "$child" 2>/dev/null && running=1; done
    (( running )) || break
    sleep 0.1
  done
  keep_output
}

# Starts a first and a second scripts/run at once and prints the numbers
# their tray items show within 60 s, in order; they must share one web
# stand-in, named as 127.0.0.1 by the first and as localhost by the second.
numbers_of_two_runs() {
  local earlier
  earlier=$(grep -c '^registered ' "$work/tray" || true)
  "$source_dir/scripts/run" --no-build >"$work/first.log" 2>&1 &
  local first_pid=$!
  "$source_dir/scripts/run" --no-build --second >"$work/second.log" 2>&1 &
  local second_pid=$! numbers=() item number
  for (( i = 0; i < 600 && ${#numbers[@]} < 2; i++ )); do
    numbers=()
    while read -r item; do
      number=$(tray_number "$item")
      [[ -n $number ]] && numbers+=("$number")
    done < <(sed -n 's/^registered //p' "$work/tray" | tail -n +$((earlier + 1)))
    (( ${#numbers[@]} < 2 )) && sleep 0.1
  done
  local web_stand_ins first second
  web_stand_ins=$(pgrep -c -f -- "--devices $servers/devices.json" || true)
  first=$(profile_server first) second=$(profile_server second)
  end_runs "$first_pid" "$second_pid"
  if (( ${#numbers[@]} < 2 )); then
    echo "not two numbers in the tray within 60 s: ${numbers[*]}" >&2
    tail -n +1 "$work/first.log" "$work/second.log" "$servers/signal.out" "$servers/web.out" >&2
    return 1
  fi
  [[ $web_stand_ins == 1 ]] || { echo "$web_stand_ins web stand-ins ran" >&2; return 1; }
  [[ $first == http://127.0.0.1:* && $second == "${first/127.0.0.1/localhost}" ]] ||
    { echo "the first names $first, the second $second" >&2; return 1; }
  printf '%s\n' "${numbers[@]}" | sort
}

expect_mode() { local mode; mode=$(stat -c %a "$1"); [[ $mode == "$2" ]] || { echo "$1 has mode $mode"; exit 1; }; }

if [[ $case == together ]]; then
  numbers=$(numbers_of_two_runs)
  echo "$numbers"
  [[ $(uniq <<<"$numbers" | wc -l) == 2 ]] || { echo "both instances show one number"; exit 1; }
  again=$(numbers_of_two_runs)
  echo "again: $again"
  [[ $again == "$numbers" ]] || { echo "started again, they showed other numbers"; exit 1; }
  exit 0
fi

if [[ $case == server ]]; then
  # An address where nothing answers: Orvane only has to be pointed at it.
  # The characters that end a sed command's text or the settings file's
  # values stay as they are: the value is written quoted.
  export ORVANE_SERVER='http://127.0.0.1:9/a&b,c;d'
  # As an earlier run left it: the setting is replaced.
  mkdir -p "$ORVANE_RUN_DIR/profiles/first/config/Orvane"
  printf '[General]\nserver=http://127.0.0.1:8/\n' >"$ORVANE_RUN_DIR/profiles/first/config/Orvane/Orvane.conf"
  "$source_dir/scripts/run" --no-build >"$work/run.log" 2>&1 &
  run_pid=$!
  for (( i = 0; i < 100; i++ )); do [[ -n $(pgrep -x orvane -P "$run_pid") ]] && break; sleep 0.1; done
  children=$(pgrep -l -P "$run_pid" || true)
  profile_server=$(sed -n 's/^server=//p' "$ORVANE_RUN_DIR/profiles/first/config/Orvane/Orvane.conf" 2>/dev/null || true)
  end_runs "$run_pid"
  [[ $(wc -l <<<"$children") == 1 && $children == *" orvane" ]] || { echo "scripts/run started: $children"; cat "$work/run.log"; exit 1; }
  [[ $profile_server == "\"$ORVANE_SERVER\"" ]] || { echo "the profile names the server $profile_server"; exit 1; }
  [[ ! -e $servers/web.out && ! -e $servers/seed ]] || { echo "the stand-ins were started"; exit 1; }
  exit 0
fi

if [[ $case == chosen-server ]]; then
  settings=$ORVANE_RUN_DIR/profiles/first/config/Orvane/Orvane.conf
  # Starts scripts/run until Orvane runs, then ends it: its word in
  # $work/run.log, what it started besides Orvane in $work/others.
  run_until_orvane() {
    "$source_dir/scripts/run" --no-build >"$work/run.log" 2>&1 &
    local run_pid=$!
    for (( i = 0; i < 200; i++ )); do
      [[ $(ps -o comm= -p "$run_pid") == orvane || -n $(pgrep -x orvane -P "$run_pid") ]] && break
      sleep 0.1
    done
    { pgrep -l -P "$run_pid" | grep -v ' orvane$' || true; } >"$work/others"
    [[ $(ps -o comm= -p "$run_pid") == orvane ]] && kill "$run_pid"
    end_runs "$run_pid"
  }
  run_until_orvane
  stand_in=$(profile_server first)
  [[ $stand_in == http://127.0.0.1:* ]] || { echo "the first start named $stand_in"; cat "$work/run.log"; exit 1; }
  grep -qF "Orvane uses the local web service at $stand_in" "$work/run.log" ||
    { echo "the first start did not say its server:"; cat "$work/run.log"; exit 1; }
  # The user chooses another server in the settings, which write it as
  # their own writer does.
  sed -i 's|^server=.*|server=https://elegido.example/|' "$settings"
  run_until_orvane
  [[ $(profile_server first) == https://elegido.example/ ]] ||
    { echo "the chosen server became $(profile_server first)"; cat "$work/run.log"; exit 1; }
  grep -qF "Orvane uses the server chosen in its settings, https://elegido.example/" "$work/run.log" ||
    { echo "the second start did not say its server:"; cat "$work/run.log"; exit 1; }
  [[ ! -s $work/others ]] || { echo "the second start started: $(cat "$work/others")"; exit 1; }
  exit 0
fi

if [[ $case == exposed-seed ]]; then
  # A seed another user could have read, and the public key it signs with.
  mkdir -p "$servers"
  printf '%064d' 5 >"$servers/seed"
  chmod 644 "$servers/seed"
  "$build_dir/testing/web_fixture/orvane-test-web" 0 "$servers/seed" >"$work/key.out" 2>&1 &
  pids+=($!)
  for (( i = 0; i < 100; i++ )); do (( $(wc -l <"$work/key.out") >= 2 )) && break; sleep 0.1; done
  exposed_key=$(sed -n 2p "$work/key.out")
  [[ ${#exposed_key} == 64 ]] || { echo "no public key for the planted seed: $(cat "$work/key.out")"; exit 1; }
fi

first=$(number_of_a_run)
echo "$first"
case $case in
  online)
    expect_mode "$servers/seed" 600
    expect_mode "$servers/web.out" 600
    ;;
  exposed-seed)
    expect_mode "$servers/seed" 600
    [[ $(cat "$servers/seed") != $(printf '%064d' 5) ]] || { echo "the exposed seed was kept"; exit 1; }
    [[ $(cat "$servers/public-key") != "$exposed_key" ]] || { echo "the exposed signing key is still in use"; exit 1; }
    ;;
  restart)
    again=$(number_of_a_run)
    echo "again: $again"
    [[ $again == "$first" ]] || { echo "the second start showed another number"; exit 1; }
    ;;
esac
