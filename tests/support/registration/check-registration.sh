#!/usr/bin/env bash
# Checks the registration of tests (cmake/VkHelpers.cmake) on the project
# beside this script: every mis-registration fails the configuration with its
# reason, and ctest, run as scripts/test runs it, keeps a server-bound run
# apart from every run that uses a test service but beside a run that uses
# none, and a run alone beside nothing.
#   check-registration.sh <cmake> <ctest> <source dir> <work dir>
set -euo pipefail
cmake=$1 ctest=$2 source=$3 work=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$work"
mkdir -p "$work"
fail() {
  echo "check-registration: $*" >&2
  exit 1
}

while IFS='|' read -r case message; do
  if out=$("$cmake" -S "$here" -B "$work/$case" -DVK_SOURCE_DIR="$source" -DVK_CASE="$case" 2>&1); then
    fail "$case: the configuration passed"
  fi
  # CMake breaks long messages over lines.
  flat=$(tr -s ' \n' '  ' <<<"$out")
  [[ $flat == *"$message"* ]] || fail "$case: no \"$message\" in: $out"
done <<'CASES'
server-bound-not-alone|vk_add_gtest(Bad): SERVER_BOUND needs RUN_SERIAL or RUN_SERIAL_MATCHING
except-without-server-bound|vk_add_gtest(Bad): SERVER_BOUND_EXCEPT needs SERVER_BOUND
except-matches-none|SERVER_BOUND_EXCEPT "^Nothing\." matches no case that runs alone
except-matches-all|SERVER_BOUND_EXCEPT matches every case that runs alone
server-bound-without-service|vk_add_gtest(Bad): SERVER_BOUND, but its labels (unit) name no test service
unknown-label|test label "camera" is not known
serial-and-server-by-hand|ByHand: both RUN_SERIAL and server-bound
CASES

"$cmake" -S "$here" -B "$work/sound" -DVK_SOURCE_DIR="$source" > "$work/sound.log" 2>&1 ||
  fail "the sound registration failed to configure: $(cat "$work/sound.log")"
export VK_REGISTRATION_LOG="$work/runs.log"
"$ctest" --test-dir "$work/sound" --parallel 4 > "$work/ctest.log" 2>&1 || fail "ctest failed: $(cat "$work/ctest.log")"
python3 - "$VK_REGISTRATION_LOG" <<'CHECK' || exit 1
import sys
runs = {}
for line in open(sys.argv[1]):
    suite, what, at = line.split()
    runs.setdefault(suite, {})[what] = float(at)
expected = {"Watching", "Timed", "UsingA", "UsingB", "Arithmetic"}
if set(runs) != expected or any(len(r) != 2 for r in runs.values()):
    sys.exit(f"check-registration: runs {runs}, expected one each of {sorted(expected)}")
def overlap(a, b):
    return runs[a]["start"] < runs[b]["end"] and runs[b]["start"] < runs[a]["end"]
faults = []
for other in expected - {"Timed"}:
    if overlap("Timed", other):
        faults.append(f"the run alone ran beside {other}")
for user in ("UsingA", "UsingB"):
    if overlap("Watching", user):
        faults.append(f"the server-bound run ran beside {user}, which uses the X server")
if not overlap("Watching", "Arithmetic"):
    faults.append("the server-bound run did not share the cores with the run that uses no service")
if faults:
    sys.exit("check-registration: " + "; ".join(faults) + f" (runs: {runs})")
CHECK
echo "check-registration: passed"
