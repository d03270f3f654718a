#!/usr/bin/env bash
# End-to-end: quillognt-convert on generated logs of 10k and 1M records, against a safe
# copy of the table it produced (to a temporary file, then renamed); a batch of 300 files
# with -j 1 and -j 2; 10M records for the peak memory. Medians of five runs.
set -euo pipefail
build=${1:-build}
bin=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Dirty pages of the previous run are written out first, so that neither command pays
# for the other's writeback.
timed() { sync; "$bin/bench/quillognt-peakrss" "$@" 2>&1 >/dev/null | tail -n 1; }

for n in 10000 1000000; do
    "$bin/bench/quillognt-genlog" "$work/in.log" "$n"
    for fmt in csv htm; do
        conv=() copy=() rss=()
        for _ in 1 2 3 4 5; do
            line=$(timed "$bin/cli/quillognt-convert" -q -f "$fmt" -o "$work/out.$fmt" "$work/in.log")
            conv+=("$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$line")")
            rss+=("$(sed 's/.*maxrss_kib=\([0-9]*\).*/\1/' <<<"$line")")
            line=$(timed sh -c "cat '$work/out.$fmt' > '$work/copy.tmp' && mv '$work/copy.tmp' '$work/copy.$fmt'")
            copy+=("$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$line")")
        done
        c=$(printf '%s\n' "${conv[@]}" | median)
        k=$(printf '%s\n' "${copy[@]}" | median)
        m=$(printf '%s\n' "${rss[@]}" | median)
        size=$(stat -c %s "$work/out.$fmt")
        awk -v n="$n" -v f="$fmt" -v c="$c" -v k="$k" -v m="$m" -v s="$size" 'BEGIN {
            printf "%8d records %s: convert %.3f s (%.2f M records/s, %.0f MB/s), copy %.3f s, ratio %.2f, peak %d KiB\n",
                   n, f, c, n / c / 1e6, s / c / 1e6, k, c / k, m }'
    done
done

# A batch of small files, one after the other and two at a time.
mkdir -p "$work/batch" "$work/batch-out"
for i in $(seq 1 300); do
    "$bin/bench/quillognt-genlog" "$work/batch/f$i.log" 10000 >/dev/null
done
one=() two=()
for _ in 1 2 3 4 5; do
    line=$(timed "$bin/cli/quillognt-convert" -q -j 1 -O "$work/batch-out" "$work"/batch/*.log)
    one+=("$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$line")")
    line=$(timed "$bin/cli/quillognt-convert" -q -j 2 -O "$work/batch-out" "$work"/batch/*.log)
    two+=("$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$line")")
done
a=$(printf '%s\n' "${one[@]}" | median)
b=$(printf '%s\n' "${two[@]}" | median)
awk -v a="$a" -v b="$b" 'BEGIN { printf "300 files of 10000 records: -j 1 %.3f s, -j 2 %.3f s, ratio %.2f\n", a, b, b / a }'

# Memory stays flat with the file's size.
"$bin/bench/quillognt-genlog" "$work/in.log" 10000000
line=$(timed "$bin/cli/quillognt-convert" -q -o "$work/out.csv" "$work/in.log")
echo "10000000 records csv: $line"
