#!/bin/bash
# `panelhost console` stopped by SIGINT, SIGTERM or SIGHUP while it waits for a line: it shuts the
# host down the normal way (Flydat killed, the hours saved) and ends with status 0. And a line too
# long for any command.
#   console_signals.sh PANELHOST
set -u
panelhost=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for signal in INT TERM HUP; do
    root=$work/$signal
    mkfifo "$work/in-$signal"
    "$panelhost" console --root "$root" < "$work/in-$signal" > "$work/out" 2> "$work/err" &
    pid=$!
    exec 3> "$work/in-$signal"  # held open: the console waits for more
    printf '%s\n' '{"cmd":"sim","running":false}' \
        '{"cmd":"set","token":"engine_elapsed_time","value":3600}' '{"cmd":"step"}' >&3
    for _ in $(seq 100); do [ "$(wc -l < "$work/out")" -ge 3 ] && break; sleep 0.05; done
    kill -s $signal $pid
    wait $pid
    code=$?
    exec 3>&-
    hours=$(cat "$root/aircraft/skelvan.uur" 2> /dev/null)
    if [ $code -ne 0 ] || [ "$hours" != "0010 " ] || ! grep -q "stopped" "$work/err"; then
        echo "SIG$signal: status $code, hours file \"$hours\", stderr: $(cat "$work/err")"
        status=1
    fi
done

# A line far too long for a command is answered with an error when it ends, and the next line is
# answered as usual.
head -c 40000000 /dev/zero | tr '\0' 'x' > "$work/long"
{ cat "$work/long"; printf '\n%s\n' '{"cmd":"get","token":"engine_speed"}'; } > "$work/in-long"
"$panelhost" console --root "$work/long-root" < "$work/in-long" > "$work/out" 2> "$work/err"
if ! grep -q 'longer than 16 MiB' "$work/out" || ! grep -q '"value"' "$work/out" ||
    [ "$(wc -l < "$work/out")" -ne 2 ]; then
    echo "long line: answers: $(cut -c1-200 "$work/out")"
    status=1
fi
exit $status
