#!/bin/sh
# Starts or stops the Xvfb server of a test run. The display chosen is
# written to <dir>/xvfb.display, where the GL tests read it.
set -eu
action=$1
dir=$2
pidfile="$dir/xvfb.pid"
displayfile="$dir/xvfb.display"

case "$action" in
start)
    if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
        exit 0
    fi
    n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do
        n=$((n + 1))
    done
    # All output to /dev/null: ctest waits for open pipes to close.
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
    echo $! > "$pidfile"
    i=0
    while [ ! -e "/tmp/.X11-unix/X$n" ]; do
        i=$((i + 1))
        if [ $i -gt 100 ]; then
            echo "Xvfb did not start on :$n" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo ":$n" > "$displayfile"
    ;;
stop)
    if [ -f "$pidfile" ]; then
        kill "$(cat "$pidfile")" 2>/dev/null || true
        rm -f "$pidfile" "$displayfile"
    fi
    ;;
*)
    echo "usage: $0 start|stop <dir>" >&2
    exit 2
    ;;
esac
