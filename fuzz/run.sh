#!/usr/bin/env bash
# Runs the fuzzer for SECONDS on a working corpus grown from the seeds; every input that
# once failed (fuzz/regressions) is replayed first.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
genlog=$(find "$build" -name quillognt-genlog -type f -perm -u+x | head -n 1)
seeds="$build/fuzz/seeds"
corpus="$build/fuzz/corpus"
rm -rf "$seeds"
"$here/make-seeds.sh" "$seeds" "$genlog"
mkdir -p "$corpus" "$build/fuzz/artifacts"
"$build/fuzz/fuzz_logfile" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$build/fuzz/artifacts/" -print_final_stats=1 \
    "$corpus" "$seeds" "$here/regressions"
