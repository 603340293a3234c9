#!/bin/sh
# Builds the fuzz targets (through the main build's external project), writes
# the seed corpus, adds the committed inputs of tests/fuzz/seeds, and runs the unarchiver fuzz target for a bounded number of
# runs over a copy of it.
#   run-fuzzer.sh <cmake> <main build dir> <fuzz build dir> [runs]
# VK_FUZZ_SEED picks libFuzzer's random seed (1 by default, so runs repeat).
set -eu

cmake=$1
main_build=$2
fuzz_build=$3
runs=${4:-20000}

"$cmake" --build "$main_build" --target keyed_unarchiver_fuzzer_project

seeds="$fuzz_build/seed-corpus"
work="$fuzz_build/run-corpus"
rm -rf "$seeds" "$work"
"$fuzz_build/keyed_archive_seed_corpus" "$seeds"
mkdir -p "$work"
cp "$seeds"/* "$work"/
# Inputs that once broke an invariant stay in the corpus.
cp "$(dirname "$0")"/seeds/* "$work"/

cd "$fuzz_build"
exec "$fuzz_build/keyed_unarchiver_fuzzer" -runs="$runs" -seed="${VK_FUZZ_SEED:-1}" \
    -max_len=8192 -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 "$work"
