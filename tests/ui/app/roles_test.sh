#!/bin/bash
# roles_test.sh KORVIX_GUI FIXTURE_DIR: the supervisor, worker and reporter
# as processes. The program runs from a copy in a private folder, so its log
# and dumps land there; locks go to a private runtime folder. Hooks used:
# KORVIX_GUI_NONINTERACTIVE=1 prints message boxes instead of showing them,
# KORVIX_REPORT_LIST=1 makes the reporter print its files instead of its dialog.
set -uo pipefail
gui=${1:?}
fixtures=${2:?}
demo="$fixtures/demo.img"
. "$(dirname "$0")/../../support/check.sh"

tmp=$(mktemp -d)
supervisor=
cleanup() {
    [ -n "$supervisor" ] && kill "$supervisor" 2>/dev/null
    chmod -R u+w "$tmp" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/bin" "$tmp/run" "$tmp/state" "$tmp/cwd"
chmod 700 "$tmp/run"
cp "$gui" "$tmp/bin/korvix-gui"
prog="$tmp/bin/korvix-gui"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$tmp/run" XDG_STATE_HOME="$tmp/state"
export KORVIX_GUI_NONINTERACTIVE=1 KORVIX_REPORT_LIST=1
product="Korvix Partition Recovery"

# wait_for SECONDS COMMAND...: polls COMMAND until it succeeds; false on time-out.
wait_for() {
    local tries=$(($1 * 10)); shift
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -le 0 ] && return 1
        sleep 0.1
    done
}

# A worker is ready once it handles SIGTERM: its crash handler and its first
# log line come before that.
worker_ready() {
    local caught
    worker=$(pgrep -P "$supervisor" | head -n1)
    [ -n "$worker" ] || return 1
    caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$worker/status" 2>/dev/null)
    [ -n "$caught" ] && (( (16#$caught >> 14) & 1 ))
}

start_supervisor() {  # start_supervisor OUTPUT [COMMAND PREFIX...] PROGRAM
    local out=$1; shift
    "$@" --image "$demo" >"$out" 2>"$out.err" &
    supervisor=$!
    wait_for 20 worker_ready
}

# wait_supervisor: waits for the supervisor's end and sets its exit status.
wait_supervisor() {
    local tries=200
    while kill -0 "$supervisor" 2>/dev/null && [ $tries -gt 0 ]; do sleep 0.1; tries=$((tries - 1)); done
    wait "$supervisor"; supervisor_status=$?
    supervisor=
}

# An unknown first argument: logged, no window, no message.
out=$(cd "$tmp/cwd" && "$prog" -bogus 2>/dev/null); status=$?
check "unknown argument status" 2 "$status"
check "unknown argument shows nothing" "" "$out"
check "unknown argument logged" "Invlidate command line param." "$(tr -d '\r' <"$tmp/cwd/DefaultLog.log")"

# Crash: a supervisor with its worker; a second copy and a second worker are
# refused; the worker dies of SIGSEGV; exactly one reporter offers log and dump.
start_supervisor "$tmp/crash.out" "$prog"; check "worker started" 0 "$?"
out=$("$prog" --image "$demo"); status=$?
check "second supervisor refused" "$product: This program is already running!" "$out"
check "second supervisor status" 1 "$status"
# ...and brought the running window forward (the worker logs each request).
# The supervisor writes the log out every 5 seconds.
wait_for 20 grep -qs "Window brought forward for a second start" "$tmp/bin/kprlog.log"
check "running window brought forward" 0 "$?"
out=$("$prog" -run --image "$demo"); status=$?
check "second worker refused" "$product: This program is already running!" "$out"
kill -0 "$worker" 2>/dev/null; check "first worker unaffected" 0 "$?"

kill -SEGV "$worker"
wait_supervisor
check "supervisor status after crash" 0 "$supervisor_status"
wait_for 10 grep -q '^report files:' "$tmp/crash.out"; check "reporter started" 0 "$?"
sleep 1  # a second reporter, if any, would have printed by now
check "one reporter" 1 "$(grep -c '^report files:' "$tmp/crash.out")"
check "reporter files" "report files: 2
$tmp/bin/kprlog.log	log file
$tmp/bin/kprdump0.dmp	crash dump file" "$(cat "$tmp/crash.out")"
check "worker log drained" "Worker 0.1.0 started with 1 image(s)" "$(tr -d '\r' <"$tmp/bin/kprlog.log" | head -n1)"
check "dump signal" "signal: 11 (SIGSEGV) code 0" "$(sed -n 3p "$tmp/bin/kprdump0.dmp")"
check "supervisor stderr" "" "$(grep -v 'QStandardPaths\|propagateSizeHints\|does not support raise' "$tmp/crash.out.err")"

# A worker that ends normally (SIGTERM quits it cleanly) ends the supervisor
# without a report; its log file is made anew.
rm -f "$tmp/bin/kprdump0.dmp"
start_supervisor "$tmp/normal.out" "$prog"; check "second session worker started" 0 "$?"
kill -TERM "$worker"
wait_supervisor
check "supervisor status after normal end" 0 "$supervisor_status"
sleep 1
check "no reporter after normal end" "" "$(cat "$tmp/normal.out")"
check "log made anew" 1 "$(grep -c 'started with' "$tmp/bin/kprlog.log")"

# Where the program's folder cannot be written, log and dump go to the state
# folder. Root may write anywhere, so as root this part runs as nobody.
# The crash event is a named semaphore in /dev/shm: a root made by a plain
# chroot may have /dev/shm writable by root alone, and then nobody has no
# crash event at all (a real system mounts it for everyone).
run_as=()
[ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if [ ${#run_as[@]} -gt 0 ] && ! "${run_as[@]}" test -w /dev/shm; then
    echo "skip: files from the state folder (nobody cannot write /dev/shm here)"
    run_as=(skip)
fi
if [ "${run_as[0]:-}" != skip ] && { [ "$(id -u)" -ne 0 ] || [ ${#run_as[@]} -gt 0 ]; }; then
    ro="$tmp/ro"
    mkdir -p "$ro/bin" "$ro/state" "$ro/run"
    cp "$gui" "$ro/bin/korvix-gui"
    chmod 755 "$tmp" "$ro"
    chmod 555 "$ro/bin"
    chmod 700 "$ro/run"
    [ "$(id -u)" -eq 0 ] && chown 65534:65534 "$ro/state" "$ro/run"
    # The fixture folder may sit below a home only its owner may enter (as
    # /root is): nobody reads a copy of the image.
    cp "$demo" "$ro/disk.img"
    chmod 444 "$ro/disk.img"
    XDG_STATE_HOME="$ro/state" XDG_RUNTIME_DIR="$ro/run" demo="$ro/disk.img" \
        start_supervisor "$tmp/readonly.out" "${run_as[@]}" "$ro/bin/korvix-gui"
    check "read-only worker started" 0 "$?"
    kill -SEGV "$worker"
    wait_supervisor
    wait_for 10 grep -q '^report files:' "$tmp/readonly.out"
    check "files from the state folder" "report files: 2
$ro/state/korvix/kprlog.log	log file
$ro/state/korvix/kprdump0.dmp	crash dump file" "$(cat "$tmp/readonly.out")"
    check "nothing beside the program" "korvix-gui" "$(ls "$ro/bin")"
fi

# Without the rights to read the disks, and without an image: message 332.
# Run as nobody when we are root.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    chmod 755 "$tmp" "$tmp/bin"
    out=$(cd / && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent XDG_RUNTIME_DIR= \
          XDG_STATE_HOME= "$prog" 2>/dev/null); status=$?
    check "no rights message" "$product: You must have administrator rights to run this program." "$out"
    check "no rights status" 1 "$status"
elif [ "$(id -u)" -ne 0 ] && ! [ -r /dev/sda ] && ! [ -r /dev/vda ] && ! [ -r /dev/nvme0n1 ]; then
    out=$("$prog" 2>/dev/null)
    check "no rights message" "$product: You must have administrator rights to run this program." "$out"
fi

check_summary
