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
    # The server picks a free display itself and writes its number to the
    # descriptor, so runs that start at the same moment never share one.
    numberfile="$dir/xvfb.number"
    rm -f "$numberfile"
    # All output to /dev/null: ctest waits for open pipes to close. Without
    # -noreset the server resets whenever its last client leaves and refuses
    # the connections that come in during the reset.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$numberfile" >/dev/null 2>&1 </dev/null &
    echo $! > "$pidfile"
    i=0
    while ! grep -q '[0-9]' "$numberfile" 2>/dev/null; do
        i=$((i + 1))
        if [ $i -gt 100 ] || ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
            echo "Xvfb did not start" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo ":$(tr -dc '0-9' < "$numberfile")" > "$displayfile"
    ;;
stop)
    if [ -f "$pidfile" ]; then
        kill "$(cat "$pidfile")" 2>/dev/null || true
        rm -f "$pidfile" "$displayfile" "$dir/xvfb.number"
    fi
    ;;
*)
    echo "usage: $0 start|stop <dir>" >&2
    exit 2
    ;;
esac
