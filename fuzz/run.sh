#!/usr/bin/env bash
# Runs every fuzz target the build lists (fuzz/CMakeLists.txt), one after another, within
# SECONDS in all, on one working corpus grown from the seeds: what one target finds new,
# the next starts from. Each gets an equal share of what the ones before it left (at least
# one second): a target spends longer than its share when replaying the corpus takes
# longer, and the others then make up for it. Every input that once failed
# (fuzz/regressions) is replayed first by each. Fails when any target fails; the others
# still run, and a closing table gives each target's inputs and rate.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
budget=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
genlog=$(find "$build" -name quillognt-genlog -type f -perm -u+x | head -n 1)
mapfile -t targets < <(grep -v '^$' "$build/fuzz/targets.txt")
seeds="$build/fuzz/seeds"
corpus="$build/fuzz/corpus"
logs="$build/fuzz/logs"
rm -rf "$seeds" "$logs"
"$here/make-seeds.sh" "$seeds" "$genlog"
mkdir -p "$corpus" "$build/fuzz/artifacts" "$logs"

end=$(($(date +%s) + budget))
left=${#targets[@]}
failed=()
for target in "${targets[@]}"; do
    share=$(((end - $(date +%s)) / left))
    share=$((share > 0 ? share : 1))
    left=$((left - 1))
    echo "== $target: $share s"
    if ! "$build/fuzz/$target" -max_total_time="$share" -max_len=4096 -timeout=10 \
        -artifact_prefix="$build/fuzz/artifacts/$target-" -print_final_stats=1 \
        "$corpus" "$seeds" "$here/regressions" 2>&1 | tee "$logs/$target.log"; then
        failed+=("$target")
    fi
done

echo "== $budget s of fuzzing: inputs run and rate per target"
for target in "${targets[@]}"; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$target.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/$target.log")
    printf '%-16s %9s inputs %7s/s\n' "$target" "${runs:-?}" "${rate:-?}"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]} (the inputs are in $build/fuzz/artifacts)" >&2
    exit 1
fi
