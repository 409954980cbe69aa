#!/bin/bash
# Crash safety of the engine hours file: kills panelhost with SIGKILL at random moments around
# saves of the hours, ROUNDS times (default 200), and checks after each kill that the file holds a
# whole record: the value of the last save that was answered, or of the save under way.
#
#   bash scripts/crash-test.sh [ROUNDS]       (needs a debug build: cmake --build --preset debug)
#
# Not part of the quick suite: it takes a minute or two. The folders are made below build/, on
# the disk the build is on, where flushing a file costs what it would cost a pilot.
set -u
cd "$(dirname "$0")/.."
rounds=${1:-200}
panelhost=${PANELHOST:-build/debug/host/panelhost}
saves=20  # per round, each a kill of Flydat (the save) and an install
[ -x "$panelhost" ] || { echo "crash-test: no $panelhost (build it first)"; exit 2; }
work=$(mktemp -d -p build crash-test-XXXXXX)
trap 'rm -rf "$work"' EXIT

record() { printf '%04d ' "$1"; }

# The commands of one round: each save a short flight of its own, the engine clock at a tenth of an
# hour at the kill and back at 0 for the next install (as a new flight's clock is), so save k
# writes old + k.
commands=$work/commands
kill_lines=()
{
    echo '{"cmd":"sim","running":false}'
    line=1
    for ((k = 1; k <= saves; k++)); do
        echo '{"cmd":"set","token":"engine_elapsed_time","value":360}'
        echo '{"cmd":"step"}'
        echo '{"cmd":"kill","instance":"Flydat"}'
        echo '{"cmd":"set","token":"engine_elapsed_time","value":0}'
        echo '{"cmd":"install","instance":"Flydat"}'
        kill_lines+=($((line + 3)))  # the answer line of the kill
        line=$((line + 5))
    done
} > "$commands"

# How long a whole round takes without a kill: the kills are spread over that time.
start=$(date +%s%N)
"$panelhost" console --root "$work/measure" < "$commands" > /dev/null
span_ms=$((($(date +%s%N) - start) / 1000000 + 5))
echo "crash-test: a round of $saves saves takes about $span_ms ms; $rounds kills within it"

passed=0 failed=0 untouched=0 mid=0
for ((r = 1; r <= rounds; r++)); do
    root=$work/r$r
    mkdir -p "$root/aircraft"
    old=$((100 + r * 37 % 5000))
    record $old > "$root/aircraft/skelvan.uur"
    "$panelhost" console --root "$root" < "$commands" > "$work/answers" 2> /dev/null &
    pid=$!
    delay_ms=$((RANDOM % span_ms))
    sleep "$(printf '0.%03d' "$delay_ms")"
    kill -KILL $pid 2> /dev/null
    wait $pid 2> /dev/null
    answered=$(wc -l < "$work/answers")
    done_saves=0
    for l in "${kill_lines[@]}"; do ((l <= answered)) && done_saves=$((done_saves + 1)); done
    found=$(cat "$root/aircraft/skelvan.uur" 2> /dev/null || echo "(no file)")
    last=$(record $((old + done_saves)))
    next=$(record $((old + done_saves + 1)))
    if [ "$found" == "$last" ] || { ((done_saves < saves)) && [ "$found" == "$next" ]; }; then
        passed=$((passed + 1))
        ((done_saves == 0)) && [ "$found" == "$last" ] && untouched=$((untouched + 1))
        ((done_saves > 0 && done_saves < saves)) && mid=$((mid + 1))
    else
        failed=$((failed + 1))
        echo "crash-test: round $r (killed after ${delay_ms} ms, $done_saves saves answered):" \
            "expected \"$last\" or \"$next\", found \"$found\""
    fi
    rm -rf "$root"
done
echo "crash-test: $passed/$rounds kills left a whole record ($mid amid the saves, $untouched" \
    "before the first save was answered)"
((failed == 0))
