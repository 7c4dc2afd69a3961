#!/bin/bash
# Fails when a program holds code of a library above the one it tests: a function or datum
# defined (strong) in one of the archives given after the program is defined in the program
# too. Weak definitions (inline functions, templates) several libraries may each hold.
#   lower_links.sh PROGRAM ARCHIVE...
set -euo pipefail
program=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strong() { nm --defined-only -g "$@" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u; }
strong "$@" > "$work/above"
strong "$program" > "$work/own"
if [ ! -s "$work/own" ] || [ ! -s "$work/above" ]; then
  echo "no symbols read from $program or the archives above it" >&2
  exit 2
fi
comm -12 "$work/above" "$work/own" > "$work/both"
if [ -s "$work/both" ]; then
  echo "$(basename "$program") holds $(wc -l < "$work/both") symbols of the libraries above it, such as:"
  head -5 "$work/both" | c++filt
  exit 1
fi
echo "$(basename "$program"): $(wc -l < "$work/own") symbols, none of the $(wc -l < "$work/above") above it"
