#!/usr/bin/env bash
# The archive on its two engines, side by side: one download of 1,000,000 records imported
# into an empty archive, the series exported to CSV, and eight downloads of 100,000 records
# of eight stations imported at once against one of them alone. Medians of five runs; the
# server is the one tools/with-postgres starts (QUILLOGNT_TEST_PG).
# Usage: tools/with-postgres bench/archive-engines.sh BUILD
set -euo pipefail
build=${1:-build}
bin=$(cd "$build" && pwd)
server=${QUILLOGNT_TEST_PG:?run under tools/with-postgres}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
archive="$bin/cli/quillognt-archive"

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { sync; "$bin/bench/quillognt-peakrss" "$@" 2>&1 >/dev/null | tail -n 1 | sed 's/.*seconds=\([0-9.]*\).*/\1/'; }
# A fresh archive of the engine: a new file, or a new schema on the server.
fresh() {
    case $1 in
        file) rm -f "$work"/a.sqlite*; echo "$work/a.sqlite" ;;
        server)
            schema=s$RANDOM$RANDOM
            psql -q -d "$server" -c "CREATE SCHEMA $schema" >/dev/null
            echo "$server?options=-csearch_path%3D$schema" ;;
    esac
}

"$bin/bench/quillognt-genlog" "$work/big.log" 1000000 >/dev/null
for s in 1 2 3 4 5 6 7 8; do
    "$bin/bench/quillognt-genlog" --base-nr "1000$s-00" "$work/st$s.log" 100000 >/dev/null
done

declare -A import export alone eight
for engine in file server; do
    i=() e=() one=() all=()
    for _ in 1 2 3 4 5; do
        db=$(fresh $engine)
        i+=("$(seconds "$archive" --db "$db" import "$work/big.log")")
        e+=("$(seconds "$archive" --db "$db" export 10234-56 -o "$work/out.csv")")
        db=$(fresh $engine)
        one+=("$(seconds "$archive" --db "$db" import "$work/st1.log")")
        db=$(fresh $engine)
        all+=("$(seconds sh -c "for s in 1 2 3 4 5 6 7 8; do '$archive' --db '$db' import '$work/st'\$s.log >/dev/null & done; wait")")
    done
    import[$engine]=$(printf '%s\n' "${i[@]}" | median)
    export[$engine]=$(printf '%s\n' "${e[@]}" | median)
    alone[$engine]=$(printf '%s\n' "${one[@]}" | median)
    eight[$engine]=$(printf '%s\n' "${all[@]}" | median)
    echo "$engine: import 1M ${import[$engine]} s, export 1M ${export[$engine]} s, one 100k ${alone[$engine]} s, eight at once ${eight[$engine]} s"
done
awk -v a="${import[server]}" -v b="${import[file]}" -v c="${export[server]}" -v d="${export[file]}" \
    -v e="${eight[server]}" -v f="${alone[server]}" 'BEGIN {
    printf "server / file: import %.2f, export %.2f; server: eight at once / one alone %.2f\n", a / b, c / d, e / f }'
