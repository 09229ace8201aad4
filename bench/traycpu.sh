#!/bin/bash
# The tray app's own CPU use, read from /proc/PID/stat (user + system time of all its threads),
# under Xvfb in a fresh home:
#   1. idle tray: started as a login item, so no window opens;
#   2. dashboard open at +N processes: N idle child processes of this script are started first,
#      and without a tray to sit in the app opens its dashboard at launch.
# Each run waits WARMUP seconds after launch (start-up is not the steady cost) and then measures
# over SECONDS_MEASURED, beside `top -b -d 15` started with the app and measured over the same
# window, for comparison. Every process this script starts is ended by its pid afterwards.
#
#   bench/traycpu.sh [path/to/kelvrin]     (default: build/kelvrin of this tree)
# Environment: SECONDS_MEASURED (180), WARMUP (20), EXTRA (3000), RUNS ("idle dashboard").
set -u

here=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$here/build/kelvrin}
measured=${SECONDS_MEASURED:-180}
warmup=${WARMUP:-20}
extra=${EXTRA:-3000}
runs=${RUNS:-"idle dashboard"}

[ -x "$app" ] || { echo "no executable at $app" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

ticks=$(getconf CLK_TCK)
started=()
xvfb=""
bus=""
top=""
work=$(mktemp -d /tmp/kelvrin-traycpu-XXXXXX)

cleanup() {
    local pid
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
    started=()
    if [ -n "$top" ]; then kill "$top" 2>/dev/null; wait "$top" 2>/dev/null; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
    if [ -n "$bus" ]; then kill "$bus" 2>/dev/null; wait "$bus" 2>/dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# CPU ticks (user + system) the process has used so far; empty when it is gone.
cputicks() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    # Fields after the name, which sits in parentheses and may hold spaces.
    set -- ${stat##*) }
    echo $((${12} + ${13}))
}

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 2
kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }

# A session bus of this script's own: without one the app's D-Bus library starts dbus-launch for
# the display, and that outlives the script.
if command -v dbus-daemon >/dev/null; then
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus-address" 2>"$work/bus.log" &
    bus=$!
    for _ in $(seq 50); do [ -s "$work/bus-address" ] && break; sleep 0.1; done
    [ -s "$work/bus-address" ] || { echo "the session bus did not start" >&2; exit 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
fi

measure() { # name, extra arguments of the app
    local name=$1
    shift
    local home="$work/home-$name"
    mkdir -p "$home/.config/Kelvrin"
    # The welcome window is a one-time start-up cost; it is not what is measured.
    printf '[General]\nfirstRunShown=true\n' >"$home/.config/Kelvrin/Kelvrin.conf"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" DISPLAY=":$display" LANG=en_US.UTF-8 \
        "$app" "$@" >"$work/$name.log" 2>&1 &
    local pid=$!
    top -b -d 15 >/dev/null 2>&1 &
    top=$!
    sleep "$warmup"
    local before after topBefore topAfter
    before=$(cputicks "$pid") || { echo "$name: the app ended during warm-up" >&2; cat "$work/$name.log" >&2; return 1; }
    topBefore=$(cputicks "$top") || { echo "$name: top ended during warm-up" >&2; return 1; }
    local processes
    processes=$(ls /proc | grep -c '^[0-9]')
    sleep "$measured"
    after=$(cputicks "$pid") || { echo "$name: the app ended while measured" >&2; return 1; }
    topAfter=$(cputicks "$top") || { echo "$name: top ended while measured" >&2; return 1; }
    local rss
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    kill "$pid" "$top"
    wait "$pid" 2>/dev/null
    wait "$top" 2>/dev/null
    top=""
    awk -v n="$name" -v t=$((after - before)) -v hz="$ticks" -v s="$measured" -v p="$processes" -v r="$rss" \
        -v tt=$((topAfter - topBefore)) \
        'BEGIN { printf "%-10s %6d processes  %6.3f s CPU in %d s = %.3f %% CPU  (RSS %d MB); top -b -d 15: %.3f %% CPU; app %.2fx top\n", n, p, t / hz, s, 100 * t / hz / s, r / 1024, 100 * tt / hz / s, (tt > 0 ? t / tt : 0) }'
}

for run in $runs; do
    case $run in
    idle) measure idle --login-item ;;
    dashboard)
        for ((i = 0; i < extra; i++)); do
            sleep 3600 &
            started+=($!)
        done
        measure dashboard
        for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
        for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
        started=()
        ;;
    *) echo "unknown run: $run" >&2 ;;
    esac
done
