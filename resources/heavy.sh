#!/bin/bash
# heavy.sh — Kelvrin's build queue: heavy builds and tests take turns instead of running all at once.
#
#   heavy.sh run NAME -- COMMAND [ARGUMENT...]   run COMMAND when a slot is free, waiting until then
#   heavy.sh status                              list the running and waiting jobs
#   heavy.sh --help                              explain this
#
# State (read by Kelvrin on every sample), under $HOME/Library/Application Support/Sarvetta/heavy:
#   max                   how many jobs may run at once: 1 to 4, anything else means 1
#   slots/<n>/info        one folder per running job, taken with mkdir so two jobs never share one
#   waiting/<entry>       one file per waiting job, written as <entry>.tmp and then renamed
# Each state file holds key=value lines: name, pid (this script's process, alive as long as the
# job), since (seconds since 1970) and reason; also start (that process's start time, so a pid
# given to another program later is not taken for the job) and, in a slot once COMMAND runs,
# command and commandstart: the slot stays taken while COMMAND runs, even if this script was
# killed. heavy.sh only ever removes entries it made, inside real folders of its own.

STATE_DIR="$HOME/Library/Application Support/Sarvetta/heavy"
SLOTS_DIR="$STATE_DIR/slots"
WAITING_DIR="$STATE_DIR/waiting"
POLL_SECONDS=0.3
# A slot folder that still has no readable info file after this long was left by a killed job.
STALE_SLOT_SECONDS=5
HIGHEST_MAX=4
# Slot folders are numbered; a number taken by something that is not ours is passed over.
HIGHEST_SLOT_NUMBER=64
# State files are a few short lines; reading stops after these many lines of one file.
STATE_LINES=32
shopt -s nullglob

# Memory pressure, measured exactly as Kelvrin measures it (the numbers are the program's own):
# "some avg10" of /proc/pressure/memory in percent, and MemAvailable as a percentage of MemTotal.
# The level is the worse of the two; red (critical) holds back new jobs until it drops to yellow.
PSI_WARN_SOME_AVG10=10
PSI_CRITICAL_SOME_AVG10=40
AVAILABLE_WARN_PCT=10
AVAILABLE_CRITICAL_PCT=5

usage() {
    cat <<'EOF'
heavy.sh — Kelvrin's build queue for heavy builds and tests.

Usage:
  heavy.sh run NAME -- COMMAND [ARGUMENT...]
      Runs COMMAND with its arguments as a job called NAME once a slot is free, and waits for
      its turn until then. Only a set number of jobs (one unless changed in Kelvrin's settings)
      run at a time; the others wait in the order they came. While memory pressure is red no
      new job starts until it drops to yellow. The slots of jobs that died are freed by
      themselves. NAME is a short label; it may not contain "/", ".." or a line break.
      The exit status is COMMAND's own.
  heavy.sh status
      Lists the running and the waiting jobs.
  heavy.sh --help
      Shows this text.

Example:
  heavy.sh run ios-build -- xcodebuild -scheme App build

Exit status of heavy.sh itself: 2 for a wrong command line, 125 when the queue's folder cannot
be used; otherwise COMMAND's status (128 + the signal's number when a signal ended the wait).
EOF
}

fail_usage() {
    printf 'heavy.sh: %s\n' "$1" >&2
    printf 'Try: heavy.sh --help\n' >&2
    exit 2
}

# --- reading the state ------------------------------------------------------------------------

now() {
    if [[ -n $EPOCHREALTIME ]]; then
        # The decimal mark follows the locale; state files always use a point.
        REPLY=${EPOCHREALTIME//[!0-9]/.}
    else
        printf -v REPLY '%(%s)T' -1
    fi
}

# The jobs' limit, read like the program reads it: trimmed, a whole number from 1 to 4, else 1.
read_max() {
    local LC_ALL=C text='' more=''
    MAX=1
    [[ -f $STATE_DIR/max && ! -L $STATE_DIR/max ]] || return 0
    # A few bytes only: a longer file is no number we would take.
    { IFS= read -r -d '' -N 64 text && IFS= read -r -d '' -N 1 more; } <"$STATE_DIR/max" 2>/dev/null
    [[ -z $more ]] || return 0
    text=${text#"${text%%[![:space:]]*}"}
    text=${text%"${text##*[![:space:]]}"}
    if [[ $text =~ ^\+?0*([1-9][0-9]*)$ ]] && ((${#BASH_REMATCH[1]} == 1 && BASH_REMATCH[1] <= HIGHEST_MAX)); then
        MAX=${BASH_REMATCH[1]}
    fi
    return 0
}

# Reads one state file into ENTRY_NAME, ENTRY_PID, ENTRY_SINCE and ENTRY_REASON, by the same
# key=value rules as the program. Fails when the file cannot be read or lacks name or pid.
read_entry() {
    local line key have_name="" have_pid="" lines=0
    ENTRY_NAME="" ENTRY_PID="" ENTRY_SINCE="" ENTRY_REASON=""
    ENTRY_START="" ENTRY_COMMAND="" ENTRY_COMMAND_START=""
    [[ -f $1 && ! -L $1 && -r $1 ]] || return 1
    while ((lines++ < STATE_LINES)) && { IFS= read -r line || [[ -n $line ]]; }; do
        [[ $line == *=* ]] || continue
        key=${line%%=*}
        case $key in
        name) ENTRY_NAME=${line#*=} have_name=1 ;;
        pid) ENTRY_PID=${line#*=} have_pid=1 ;;
        since) ENTRY_SINCE=${line#*=} ;;
        reason) ENTRY_REASON=${line#*=} ;;
        start) ENTRY_START=${line#*=} ;;
        command) ENTRY_COMMAND=${line#*=} ;;
        commandstart) ENTRY_COMMAND_START=${line#*=} ;;
        esac
    done <"$1" 2>/dev/null
    [[ -n $have_name && -n $have_pid && $ENTRY_PID =~ ^\+?0*([0-9]{1,10})$ ]] || return 1
    ENTRY_PID=$((10#${BASH_REMATCH[1]}))
    ((ENTRY_PID > 0 && ENTRY_PID <= 2147483647))
}

# The state letter and start time (fields 3 and 22 of /proc/PID/stat) into PROC_STATE and
# PROC_START; fails when the process is gone or cannot be read.
proc_stat() {
    local stat rest
    local -a fields
    PROC_STATE= PROC_START=
    [[ $1 =~ ^[0-9]+$ ]] || return 1
    { IFS= read -r stat </proc/"$1"/stat; } 2>/dev/null || return 1
    # The name in parentheses may hold blanks and parentheses of its own.
    rest=${stat##*) }
    IFS=' ' read -r -a fields <<<"$rest"
    PROC_STATE=${fields[0]-}
    PROC_START=${fields[19]-}
    [[ -n $PROC_STATE ]]
}

# A zombie has ended and only waits to be reaped, which may never happen where nothing reaps
# orphans: it runs no job.
proc_ended() {
    proc_stat "$1" && [[ $PROC_STATE == [ZX] ]]
}

# A job counts while its process exists, also when it belongs to another user.
pid_alive() {
    { kill -0 "$1" 2>/dev/null || [[ -d /proc/$1 ]]; } && ! proc_ended "$1"
}

# The start time of a running process into REPLY; fails when it is gone or a zombie.
proc_start() {
    REPLY=
    proc_stat "$1" && [[ $PROC_STATE != [ZX] ]] || return 1
    REPLY=$PROC_START
    [[ -n $REPLY ]]
}

# Whether PID is still the process that wrote an entry: with START, the same start time; an
# entry without one (an older heavy.sh) counts while its process runs heavy.sh.
same_process() { # pid start
    [[ $1 =~ ^[0-9]+$ ]] && (($1 > 0)) || return 1
    if [[ -n $2 ]]; then
        proc_start "$1" && [[ $REPLY == "$2" ]]
        return
    fi
    pid_alive "$1" || return 1
    local -a words
    { mapfile -d '' -n 8 words </proc/"$1"/cmdline; } 2>/dev/null || return 1
    local word
    for word in "${words[@]}"; do
        [[ $word == heavy.sh || $word == */heavy.sh ]] && return 0
    done
    return 1
}

# A job read by read_entry is on while its script or, for a slot, its COMMAND still runs.
entry_alive() {
    same_process "$ENTRY_PID" "$ENTRY_START" && return 0
    [[ -n $ENTRY_COMMAND && -n $ENTRY_COMMAND_START ]] && same_process "$ENTRY_COMMAND" "$ENTRY_COMMAND_START"
}

# Percent with two decimals ("12.34", "10", "7.5") as a whole number of hundredths.
centi() {
    local whole=${1%%.*} frac=
    [[ $1 == *.* ]] && frac=${1#*.}
    frac=${frac}00
    frac=${frac:0:2}
    REPLY=$((10#${whole:-0} * 100 + 10#$frac))
}

# The memory-pressure level from a pressure file and a meminfo file: 1 normal, 2 warning,
# 4 critical, or nothing when neither can be read. Sets LEVEL.
memory_level() {
    local psi_file=$1 meminfo_file=$2 line psi="" total="" available="" level=""
    LEVEL=
    if [[ -r $psi_file ]]; then
        while IFS= read -r line; do
            [[ $line == some\ * ]] || continue
            if [[ $line =~ avg10=[[:space:]]*([0-9]+(\.[0-9]+)?) ]]; then
                psi=${BASH_REMATCH[1]}
                break
            fi
        done <"$psi_file" 2>/dev/null
    fi
    if [[ -r $meminfo_file ]]; then
        while IFS= read -r line; do
            case $line in
            MemTotal:*) [[ $line =~ ^MemTotal:[[:space:]]*([0-9]+) ]] && total=${BASH_REMATCH[1]} ;;
            MemAvailable:*) [[ $line =~ ^MemAvailable:[[:space:]]*([0-9]+) ]] && available=${BASH_REMATCH[1]} ;;
            esac
        done <"$meminfo_file" 2>/dev/null
    fi
    if [[ -n $psi ]]; then
        local p warn crit
        centi "$psi" && p=$REPLY
        centi "$PSI_WARN_SOME_AVG10" && warn=$REPLY
        centi "$PSI_CRITICAL_SOME_AVG10" && crit=$REPLY
        if ((p >= crit)); then
            level=4
        elif ((p >= warn)); then
            level=2
        else
            level=1
        fi
    fi
    if [[ -n $total && -n $available ]] && ((total > 0)); then
        local a=1 warn crit
        centi "$AVAILABLE_WARN_PCT" && warn=$REPLY
        centi "$AVAILABLE_CRITICAL_PCT" && crit=$REPLY
        # available / total * 100 below a percentage given in hundredths, in whole numbers.
        if ((available * 10000 < crit * total)); then
            a=4
        elif ((available * 10000 < warn * total)); then
            a=2
        fi
        ((a > ${level:-0})) && level=$a
    fi
    LEVEL=$level
}

memory_is_red() {
    memory_level /proc/pressure/memory /proc/meminfo
    [[ $LEVEL == 4 ]]
}

# Whether the queue's folders are real folders of this user: through a link, or in a folder
# that is not ours, heavy.sh would remove what belongs to somebody else.
state_dirs_ours() {
    local dir
    for dir in "$STATE_DIR" "$SLOTS_DIR" "$WAITING_DIR"; do
        [[ -d $dir && ! -L $dir && -O $dir ]] || return 1
    done
}

# Makes the queue's folders that are missing, one level at a time and each only inside a folder
# already found to be a real folder of this user, so nothing is ever made through a link. On
# failure STATE_PROBLEM says why: "unmade" (could not be made) or "foreign" (a link, no folder,
# or not ours).
make_state_dirs() {
    local dir
    STATE_PROBLEM=
    [[ -e $STATE_DIR || -L $STATE_DIR ]] || mkdir -p -- "${STATE_DIR%/*}" 2>/dev/null
    for dir in "$STATE_DIR" "$SLOTS_DIR" "$WAITING_DIR"; do
        if [[ ! -e $dir && ! -L $dir ]] && ! mkdir -- "$dir" 2>/dev/null && [[ ! -d $dir ]]; then
            STATE_PROBLEM=unmade
            return 1
        fi
        if [[ ! -d $dir || -L $dir || ! -O $dir ]]; then
            STATE_PROBLEM=foreign
            return 1
        fi
    done
}

# Says once per run and entry what heavy.sh leaves alone.
declare -A REPORTED=()
report() { # key message
    [[ -n ${REPORTED[$1]-} ]] && return 0
    REPORTED[$1]=1
    printf 'heavy.sh: %s\n' "$2" >&2
}

# What heavy.sh makes, told by kind and name: a slot is a real folder slots/<n>, a waiting entry
# a plain file waiting/<turn>-<pid> (or its .tmp). Whatever else lies there is never touched.
is_our_slot() {
    [[ -d $1 && ! -L $1 && ${1##*/} =~ ^[0-9]+$ ]]
}
is_our_waiting() {
    [[ -f $1 && ! -L $1 && ${1##*/} =~ ^[0-9]+-[0-9]+(\.tmp)?$ ]]
}

# Removes a slot folder heavy.sh made: its state files, then the folder itself, never anything
# else; a folder holding more is left alone and reported.
remove_slot() {
    state_dirs_ours || return 1
    is_our_slot "$1" || return 1
    rm -f -- "$1/info" "$1/info.tmp" 2>/dev/null
    rmdir -- "$1" 2>/dev/null && return 0
    report "$1" "leaving $1 alone: it holds files heavy.sh did not write"
    return 1
}

# Removes a waiting file heavy.sh wrote (a plain file named like ours), nothing else.
remove_waiting() {
    state_dirs_ours || return 1
    is_our_waiting "$1" || return 1
    rm -f -- "$1" 2>/dev/null
}

# Frees the slots of jobs whose process is gone and counts the others into OCCUPIED.
# Also forgets waiting entries of processes that are gone. What is not ours is left alone.
sweep() {
    local LC_ALL=C entry now_s age
    OCCUPIED=0
    for entry in "$SLOTS_DIR"/*; do
        if ! is_our_slot "$entry"; then
            report "$entry" "leaving $entry alone: heavy.sh did not make it"
            continue
        fi
        if read_entry "$entry/info"; then
            if entry_alive; then
                ((OCCUPIED++))
            else
                remove_slot "$entry"
            fi
        else
            # Being taken right now, or left half-made by a job that was killed.
            printf -v now_s '%(%s)T' -1
            age=$(stat -c %Y -- "$entry" 2>/dev/null) || continue
            if ((now_s - age <= STALE_SLOT_SECONDS)); then
                ((OCCUPIED++))
            else
                remove_slot "$entry"
            fi
        fi
    done
    for entry in "$WAITING_DIR"/*; do
        if ! is_our_waiting "$entry"; then
            report "$entry" "leaving $entry alone: heavy.sh did not write it"
            continue
        fi
        if [[ $entry == *.tmp ]]; then
            # Our own half-written entries carry the writer's pid in their name.
            if [[ ${entry##*/} =~ ^[0-9]+-([0-9]+)\.tmp$ ]] && ! pid_alive "${BASH_REMATCH[1]}"; then
                remove_waiting "$entry"
            fi
            continue
        fi
        if read_entry "$entry" && ! entry_alive; then
            remove_waiting "$entry"
        fi
    done
}

# --- one job ----------------------------------------------------------------------------------

JOB_NAME=
JOB_ENTRY=       # name of this job's waiting file
JOB_SLOT=        # path of this job's slot folder once taken
JOB_REASON=
JOB_START=       # this script's start time
CHILD=
CHILD_START=
SLOT_SINCE=
LOCK_FD=
HAVE_FLOCK=

write_state() { # path reason since
    local tmp=$1.tmp
    {
        printf 'name=%s\npid=%s\nsince=%s\nreason=%s\nstart=%s\n' "$JOB_NAME" "$$" "$3" "$2" "$JOB_START"
        [[ -n $CHILD && -n $CHILD_START ]] && printf 'command=%s\ncommandstart=%s\n' "$CHILD" "$CHILD_START"
        :
    } >"$tmp" 2>/dev/null && mv -f -- "$tmp" "$1" 2>/dev/null && return 0
    rm -f -- "$tmp" 2>/dev/null
    return 1
}

cleanup() {
    if [[ -n $JOB_ENTRY ]]; then
        remove_waiting "$WAITING_DIR/$JOB_ENTRY"
        remove_waiting "$WAITING_DIR/$JOB_ENTRY.tmp"
    fi
    if [[ -n $JOB_SLOT ]] && read_entry "$JOB_SLOT/info" && [[ $ENTRY_PID == "$$" ]]; then
        remove_slot "$JOB_SLOT"
    fi
    JOB_ENTRY="" JOB_SLOT=""
}

on_signal() { # number
    if [[ -n $CHILD ]]; then
        # The job goes on until COMMAND has ended; it hears the same request.
        if (($1 == 15 || $1 == 1)); then
            kill "-$1" "$CHILD" 2>/dev/null
        fi
        return
    fi
    cleanup
    exit $((128 + $1))
}

# Serialises the short look-and-take steps of all jobs. The lock lives on an open descriptor of
# the slots folder, so closing it (or dying) releases it and a killed job never leaves it behind.
# Without flock the jobs still never share a slot (mkdir decides); only the order may slip.
lock_queue() {
    LOCK_FD=
    [[ -n $HAVE_FLOCK ]] || return 0
    { exec {LOCK_FD}<"$SLOTS_DIR"; } 2>/dev/null || {
        LOCK_FD=
        return 0
    }
    flock -w 10 "$LOCK_FD" 2>/dev/null
    return 0
}

unlock_queue() {
    [[ -n $LOCK_FD ]] && exec {LOCK_FD}<&-
    LOCK_FD=
    return 0
}

# Takes a slot when this job's turn has come. Returns 0 with JOB_SLOT set, else sets JOB_REASON.
try_start() {
    local LC_ALL=C entry ahead=0 free n since
    if ! make_state_dirs; then
        JOB_REASON="the queue folder is not usable"
        return 1
    fi
    lock_queue
    sweep
    if memory_is_red; then
        JOB_REASON="memory pressure red"
        unlock_queue
        return 1
    fi
    read_max
    free=$((MAX - OCCUPIED))
    JOB_REASON="waiting for a free slot"
    if ((free <= 0)); then
        unlock_queue
        return 1
    fi
    # First come, first served: only the first `free` waiting jobs may start.
    for entry in "$WAITING_DIR"/*; do
        [[ $entry == *.tmp || ${entry##*/} == "$JOB_ENTRY" ]] && continue
        [[ ${entry##*/} < $JOB_ENTRY ]] || continue
        is_our_waiting "$entry" || continue
        read_entry "$entry" && entry_alive && ((ahead++))
    done
    if ((ahead >= free)); then
        unlock_queue
        return 1
    fi
    # The first free number: one taken by a file, a link or a folder not ours is passed over.
    for ((n = 1; n <= HIGHEST_SLOT_NUMBER; n++)); do
        [[ -e $SLOTS_DIR/$n || -L $SLOTS_DIR/$n ]] && continue
        if mkdir -- "$SLOTS_DIR/$n" 2>/dev/null; then
            now && since=$REPLY
            SLOT_SINCE=$since
            if ! write_state "$SLOTS_DIR/$n/info" "slot $n" "$since"; then
                rmdir -- "$SLOTS_DIR/$n" 2>/dev/null
                break
            fi
            JOB_SLOT=$SLOTS_DIR/$n
            rm -f -- "$WAITING_DIR/$JOB_ENTRY"
            JOB_ENTRY=
            unlock_queue
            return 0
        fi
    done
    unlock_queue
    return 1
}

run_job() {
    local since rc reason
    JOB_NAME=$1
    shift
    if ! make_state_dirs; then
        if [[ $STATE_PROBLEM == unmade ]]; then
            printf 'heavy.sh: cannot use the queue folder %s\n' "$STATE_DIR" >&2
        else
            printf 'heavy.sh: leaving the queue folder %s alone: it, slots or waiting is a link or not your own folder\n' \
                "$STATE_DIR" >&2
        fi
        exit 125
    fi
    proc_start "$$" && JOB_START=$REPLY
    command -v flock >/dev/null 2>&1 && HAVE_FLOCK=1

    trap cleanup EXIT
    trap 'on_signal 1' HUP
    trap 'on_signal 2' INT
    trap 'on_signal 3' QUIT
    trap 'on_signal 15' TERM

    now && since=$REPLY
    JOB_ENTRY=${since//./}-$$
    JOB_REASON="waiting for a free slot"
    if ! write_state "$WAITING_DIR/$JOB_ENTRY" "$JOB_REASON" "$since"; then
        printf 'heavy.sh: cannot write to the queue folder %s\n' "$STATE_DIR" >&2
        JOB_ENTRY=
        exit 125
    fi
    reason=$JOB_REASON
    until try_start; do
        if [[ $JOB_REASON != "$reason" || ! -f $WAITING_DIR/$JOB_ENTRY ]]; then
            write_state "$WAITING_DIR/$JOB_ENTRY" "$JOB_REASON" "$since"
            reason=$JOB_REASON
        fi
        sleep "$POLL_SECONDS"
    done

    # COMMAND runs as its own words, with the terminal's input and default signal handling.
    # (Without job control bash would give a background command /dev/null as its input.)
    if { exec {STDIN_FD}<&0; } 2>/dev/null; then
        (
            trap - INT QUIT
            exec "$@" <&"$STDIN_FD" {STDIN_FD}<&-
        ) &
        CHILD=$!
        exec {STDIN_FD}<&-
    else
        (
            trap - INT QUIT
            exec "$@"
        ) &
        CHILD=$!
    fi
    # The slot names COMMAND too, so it stays taken while COMMAND runs whatever befalls this script.
    if proc_start "$CHILD"; then
        CHILD_START=$REPLY
        write_state "$JOB_SLOT/info" "slot ${JOB_SLOT##*/}" "$SLOT_SINCE"
    fi
    while :; do
        wait "$CHILD"
        rc=$?
        kill -0 "$CHILD" 2>/dev/null || break
    done
    CHILD='' CHILD_START=''
    cleanup
    exit "$rc"
}

# --- status -----------------------------------------------------------------------------------

print_entry() { # now
    local age=0
    [[ $ENTRY_SINCE =~ ^[0-9]+ ]] && age=$(($1 - 10#${BASH_REMATCH[0]}))
    ((age < 0)) && age=0
    printf '  %-24s pid %-8s %6ss  %s\n' "$ENTRY_NAME" "$ENTRY_PID" "$age" "$ENTRY_REASON"
}

show_status() {
    local LC_ALL=C entry now_s running=() waiting=()
    printf -v now_s '%(%s)T' -1
    for entry in "$SLOTS_DIR"/*; do
        [[ -d $entry && ! -L $entry ]] && read_entry "$entry/info" && entry_alive && running+=("$entry/info")
    done
    for entry in "$WAITING_DIR"/*; do
        [[ $entry == *.tmp ]] && continue
        read_entry "$entry" && entry_alive && waiting+=("$entry")
    done
    read_max
    printf 'heavy.sh — Kelvrin build queue: %d running, %d waiting, at most %d at once\n' \
        "${#running[@]}" "${#waiting[@]}" "$MAX"
    memory_level /proc/pressure/memory /proc/meminfo
    case $LEVEL in
    4) printf 'Memory pressure: red — no new job starts until it drops to yellow\n' ;;
    2) printf 'Memory pressure: yellow\n' ;;
    1) printf 'Memory pressure: green\n' ;;
    esac
    printf 'Running:\n'
    ((${#running[@]})) || printf '  (none)\n'
    for entry in "${running[@]}"; do
        read_entry "$entry" && print_entry "$now_s"
    done
    printf 'Waiting:\n'
    ((${#waiting[@]})) || printf '  (none)\n'
    for entry in "${waiting[@]}"; do
        read_entry "$entry" && print_entry "$now_s"
    done
}

# --- command line -----------------------------------------------------------------------------

main() {
    if [[ ${1-} == run || ${1-} == status ]] && [[ -z ${HOME-} ]]; then
        printf 'heavy.sh: HOME is not set, so the queue folder cannot be found\n' >&2
        exit 125
    fi
    case ${1-} in
    run)
        shift
        (($# >= 1)) || fail_usage "run needs a NAME, then -- and the command"
        local name=$1
        shift
        [[ -n $name ]] || fail_usage "the NAME may not be empty"
        if [[ $name == */* || $name == *..* || $name == *$'\n'* || $name == *$'\r'* ]]; then
            fail_usage 'the NAME may not contain "/", ".." or a line break'
        fi
        if command -v iconv >/dev/null 2>&1 && ! printf "%s" "$name" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
            fail_usage "the NAME must be UTF-8 text"
        fi
        [[ ${1-} == -- ]] || fail_usage "put -- between the NAME and the command"
        shift
        (($# >= 1)) || fail_usage "no command after --"
        run_job "$name" "$@"
        ;;
    status)
        (($# == 1)) || fail_usage "status takes no arguments"
        show_status
        ;;
    -h | --help | help)
        usage
        ;;
    '')
        usage >&2
        exit 2
        ;;
    *)
        fail_usage "unknown command: $1"
        ;;
    esac
}

# Sourcing the file (as its tests do) defines the functions without running anything.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    main "$@"
fi
