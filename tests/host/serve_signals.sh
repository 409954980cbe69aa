#!/bin/bash
# `panelhost serve` stopped by SIGINT, SIGTERM or SIGHUP (its terminal closed): it shuts the host
# down the normal way (the hours saved) and ends with status 0.
#   serve_signals.sh PANELHOST
set -u
panelhost=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# One POST /api on loopback; the answer's body on stdout.
api() {
    local port=$1 body=$2
    exec 4<>"/dev/tcp/127.0.0.1/$port" || return 1
    printf 'POST /api HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nContent-Type: application/json\r\nContent-Length: %s\r\nConnection: close\r\n\r\n%s' \
        "$port" "${#body}" "$body" >&4
    timeout 5 cat <&4
    exec 4>&-
}

for signal in INT TERM HUP; do
    root=$work/$signal
    "$panelhost" --root "$root" serve --port 0 > "$work/out" 2> "$work/err" &
    pid=$!
    port=
    for _ in $(seq 200); do
        port=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/out" | head -n 1 | sed 's/.*://')
        [ -n "$port" ] && break
        sleep 0.05
    done
    answers=
    for body in '{"cmd":"sim","running":false}' \
        '{"cmd":"set","token":"engine_elapsed_time","value":3600}' '{"cmd":"step"}'; do
        answers+=$(api "$port" "$body")
    done
    kill -s $signal $pid
    wait $pid
    code=$?
    hours=$(cat "$root/aircraft/skelvan.uur" 2> /dev/null)
    if [ $code -ne 0 ] || [ "$hours" != "0010 " ] || ! grep -q "stopped" "$work/out"; then
        echo "SIG$signal: status $code, hours file \"$hours\", answers: $answers"
        echo "stdout: $(cat "$work/out")"
        echo "stderr: $(cat "$work/err")"
        status=1
    fi
done
exit $status
