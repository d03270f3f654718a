#!/usr/bin/env bash
# Writes the seed corpus: the shapes of logger file the tests build, as files.
# Usage: fuzz/make-seeds.sh OUTDIR GENLOG
set -euo pipefail
out=$1
genlog=$2
mkdir -p "$out"

# A header of our choosing and no generated records:
# file, base serial, ext serial, base type, ext type, base scale, ext scale, more options.
shape() {
    local file=$1 base=$2 ext=$3 bt=$4 et=$5 bs=$6 es=$7
    shift 7
    "$genlog" "$out/$file" 0 --base-nr "$base" --ext-nr "$ext" --base-type "0x$bt" \
        --ext-type "0x$et" --base-scale "0x$bs" --ext-scale "0x$es" "$@"
}
zeros() { printf '%0*d' $(($1 * 2)) 0; }
r1=$(tr -d ' ' <<<'05 03 23 07 05 78 56 34 12 39 30 e7 00 01 00 00 00 ff ff f6 ff')
r2=$(tr -d ' ' <<<'31 12 99 23 59 99 99 99 99 00 80 00 80 ff ff ff ff 01 80 ff 7f')

shape empty 12345-67 '' 33 00 00 00 --size 0
shape cut-header 12345-67 '' 33 00 00 00 --size 57
shape header-only 12345-67 '' 33 00 00 00
shape partial-r1 12345-67 '' 33 00 00 00 --then "$(zeros 20)"
shape zero-r1-r2 12345-67 '' 33 00 00 00 --then "$(zeros 42)"
shape flow-ext 12345-67 23456-78 36 46 0a 00 --then "$r1$r2"
shape redox-end-record 'A;B"C' '<svg/onload=x>' 34 34 00 00 --then "$r1$r2$(zeros 21)$r1"
shape turbidity-trailing '  12 345-67' '' 3d 3f 04 42 --then "$r2$(zeros 10)"
"$genlog" "$out/gen-ext" 40
"$genlog" "$out/gen-noext" 40 --no-ext

# Quality tests' settings files, for the settings' target.
cat >"$out/settings-every-test.toml" <<'TOML'
[base.value]                      # a pH probe
range = { fail = [0, 14], suspect = [6, 9.5] }
spike = { suspect = 0.3, fail = 1 }
rate  = { suspect = 0.05 }        # per minute
flat  = { suspect = 10, fail = 30, tolerance = 0 }

[base.temperature]
range.fail = [-5, 45]

[base.counter]
back = { suspect = true }

[extension.value]
flat = { fail = 3, tolerance = 0.5 }
spike.fail = 1e-3
TOML
printf '[extension.counter]\nback.fail = true\nrange.suspect = [0, 1_000.5]\n' >"$out/settings-counter.toml"
