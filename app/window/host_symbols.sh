#!/bin/bash
# What the program exports and links for its window module, read from the module's dynamic
# symbols (the module holds only the window's own code: everything else it calls is the
# program's):
#   LIST    for ld --dynamic-list: every symbol the module calls or holds a vague-linkage copy of
#           (inline functions' statics, template members, type information), so that the module
#           binds to the program's one copy of each;
#   SCRIPT  an implicit linker script of EXTERN: the module's calls that no library it needs
#           defines, so that the program's archives bring in the code only the window calls.
# Each file is written only when it changes.
#   host_symbols.sh NM MODULE LIST SCRIPT
set -euo pipefail
nm=$1 module=$2 list=$3 script=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
names() { awk 'NF >= 2 && $1 !~ /:$/ {n = $1; sub(/@.*/, "", n); print n}' | LC_ALL=C sort -u; }
"$nm" -D --format=posix --undefined-only "$module" | awk '$2 == "U"' | names > "$tmp/wanted"
"$nm" -D --format=posix --defined-only "$module" | awk '$2 ~ /^[WVu]$/' | names > "$tmp/vague"
libs=$(ldd "$module" | awk '$2 == "=>" && $3 ~ /^\// {print $3}')
# shellcheck disable=SC2086
"$nm" -D --format=posix --defined-only $libs | names > "$tmp/provided"
LC_ALL=C comm -23 "$tmp/wanted" "$tmp/provided" > "$tmp/extern"
{
  echo "{"
  LC_ALL=C sort -u "$tmp/wanted" "$tmp/vague" | sed 's/.*/  "&";/'
  echo "};"
} > "$tmp/list"
sed 's/.*/EXTERN("&")/' "$tmp/extern" > "$tmp/script"
cmp -s "$tmp/list" "$list" || cp "$tmp/list" "$list"
cmp -s "$tmp/script" "$script" || cp "$tmp/script" "$script"
