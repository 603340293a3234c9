#!/usr/bin/env bash
# A compiler launcher that runs another compiler in place of the target's:
#   run-instead-of-compiler.sh <command>... -- <the build's compiler> <arguments>...
# runs <command>... <arguments>... (the build's compiler is dropped). The
# command may start with a launcher of its own (ccache g++).
set -euo pipefail
command=()
while (($#)) && [[ $1 != -- ]]; do
  command+=("$1")
  shift
done
if (($# < 2)) || ((${#command[@]} == 0)); then
  echo "run-instead-of-compiler.sh: usage: <command>... -- <compiler> <arguments>..." >&2
  exit 2
fi
shift 2
exec "${command[@]}" "$@"
