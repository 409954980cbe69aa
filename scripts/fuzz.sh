#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset: clang-14, libFuzzer, address and undefined-behaviour
# sanitizers) and runs each for SECONDS (default 60). Exits non-zero on any finding; libFuzzer saves
# the input that found it in fuzz/<target>/crashes/, where the tests replay it from then on.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      (default: every target, one after another)
#   FUZZ_PARALLEL=2 scripts/fuzz.sh 600        (two targets at a time)
#
# New inputs that reach new code go to build/fuzz/corpus/<target>, not into the repository; the
# seeds in fuzz/<target>/corpus stay small. Logs and a summary are in build/fuzz/logs.
#
# The summary gives two rates: executions per second of the run's time, as libFuzzer counts them,
# and per second of the CPU time the target had. On a machine that is busy with other work the
# first falls with the load; the second is what the target would do on a core of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
all=(console_line panel_config scenario gauge_values http_framing http_request bmp_decode hours_file)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
parallel=${FUZZ_PARALLEL:-1}

bash scripts/deps.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/%/_fuzzer}"

logs=build/fuzz/logs
mkdir -p "$logs"
export LSAN_OPTIONS="suppressions=$PWD/tests/render/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1
# AddressSanitizer's quarantine and allocation stacks made small: with their defaults (256 MB of
# freed memory held back, 30 frames stored per allocation) a host target's input spent most of
# its time touching fresh pages and storing stacks. A use after free is still caught within the
# last 16 MB freed, and a report's allocation stacks keep 8 frames. Set ASAN_OPTIONS to override.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=8}
run_target() {
    local t=$1
    mkdir -p "build/fuzz/corpus/$t" "fuzz/$t/crashes"
    # Absolute folders: the host changes into its simulation folder while it runs. -timeout: an
    # input that takes this long is a finding (a hang), and slower ones are not reported short of
    # it; -rss_limit_mb likewise for memory. The first corpus folder takes the new inputs, the
    # seeds are only read.
    local TIMEFORMAT='%U %S'  # the CPU seconds of `time`, user and system
    { time build/fuzz/fuzz/"$t"_fuzzer -max_total_time="$seconds" -timeout=30 \
        -report_slow_units=30 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$PWD/fuzz/$t/crashes/" \
        "$PWD/build/fuzz/corpus/$t" "$PWD/fuzz/$t/corpus" >"$logs/$t.log" 2>&1; } 2>"$logs/$t.cpu"
}

failed=()
running=()
for t in "${targets[@]}"; do
    echo "fuzzing $t for $seconds s"
    run_target "$t" &
    running+=("$!:$t")
    if [ ${#running[@]} -ge "$parallel" ]; then
        entry=${running[0]}
        running=("${running[@]:1}")
        wait "${entry%%:*}" || failed+=("${entry#*:}")
    fi
done
for entry in "${running[@]}"; do
    wait "${entry%%:*}" || failed+=("${entry#*:}")
done

# libFuzzer's last status line has the coverage (cov: edges, ft: features, corp: inputs/size);
# its final statistics the executions per second.
printf '%-14s %10s %12s %8s %8s %14s  %s\n' target execs/s 'per CPU s' cov ft corpus result |
    tee "$logs/summary.txt"
for t in "${targets[@]}"; do
    log=$logs/$t.log
    line=$(grep -E '^#[0-9]+' "$log" | grep ' cov: ' | tail -1 || true)
    cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$line")
    ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$line")
    corp=$(sed -nE 's/.* corp: ([0-9]+\/[0-9]+[a-zA-Z]*).*/\1/p' <<<"$line")
    rate=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+).*/\1/p' "$log")
    units=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log")
    cpu_rate=$(awk -v n="${units:-0}" '$1 + $2 > 0 { printf "%d", n / ($1 + $2) }' \
        "$logs/$t.cpu" 2>/dev/null || true)
    result=ok
    [[ " ${failed[*]} " == *" $t "* ]] && result="FINDING (see $log)"
    printf '%-14s %10s %12s %8s %8s %14s  %s\n' "$t" "${rate:-?}" "${cpu_rate:-?}" "${cov:-?}" \
        "${ft:-?}" "${corp:-?}" "$result" | tee -a "$logs/summary.txt"
done
[ ${#failed[@]} -eq 0 ]
