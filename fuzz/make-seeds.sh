#!/usr/bin/env bash
# Writes the seed corpus: the shapes of logger file the tests build, as files.
# Usage: fuzz/make-seeds.sh OUTDIR GENLOG
set -euo pipefail
out=$1
genlog=$2
mkdir -p "$out"

header() {  # base serial, ext serial, base type, ext type, base scale, ext scale
    printf '%-16.16s' "$1" | tr ' ' '\0'
    printf '\0\0'
    printf '%-16.16s' "$2"
    printf '\0\0\0'"\\x$3"'\0'"\\x$4"'\0\0'"\\x$5"'\0'"\\x$6"
    head -c 13 /dev/zero
}
record() {  # 21 bytes from hex pairs
    printf "$(printf '\\x%s' "$@")"
}
r1=(05 03 23 07 05 78 56 34 12 39 30 e7 00 01 00 00 00 ff ff f6 ff)
r2=(31 12 99 23 59 99 99 99 99 00 80 00 80 ff ff ff ff 01 80 ff 7f)

: > "$out/empty"
header 12345-67 '' 33 00 00 00 | head -c 57 > "$out/cut-header"
header 12345-67 '' 33 00 00 00 > "$out/header-only"
{ header 12345-67 '' 33 00 00 00; head -c 20 /dev/zero; } > "$out/partial-r1"
{ header 12345-67 '' 33 00 00 00; head -c 42 /dev/zero; } > "$out/zero-r1-r2"
{ header 12345-67 23456-78 36 46 0a 00; record "${r1[@]}"; record "${r2[@]}"; } > "$out/flow-ext"
{ header 'A;B"C' '<svg/onload=x>' 34 34 00 00; record "${r1[@]}"; record "${r2[@]}";
  head -c 21 /dev/zero; record "${r1[@]}"; } > "$out/redox-end-record"
{ header '  12 345-67' '                ' 3d 3f 04 42; record "${r2[@]}"; head -c 10 /dev/zero; } > "$out/turbidity-trailing"
"$genlog" "$out/gen-ext" 40
"$genlog" "$out/gen-noext" 40 --no-ext
