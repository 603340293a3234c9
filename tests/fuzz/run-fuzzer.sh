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

# Each run has corpus folders of its own: two runs of one build tree side
# by side must not write into each other's.
run_dir=$(mktemp -d "$fuzz_build/run.XXXXXX")
trap 'rm -rf "$run_dir"' EXIT INT TERM
seeds="$run_dir/seed-corpus"
work="$run_dir/run-corpus"
"$fuzz_build/keyed_archive_seed_corpus" "$seeds"
mkdir -p "$work"
cp "$seeds"/* "$work"/
# Inputs that once broke an invariant stay in the corpus.
cp "$(dirname "$0")"/seeds/* "$work"/

# Crash inputs are written where they stay: the build tree.
cd "$fuzz_build"
"$fuzz_build/keyed_unarchiver_fuzzer" -runs="$runs" -seed="${VK_FUZZ_SEED:-1}" \
    -max_len=8192 -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 "$work"
