#!/usr/bin/env bash
# Checks the registration of tests (cmake/VkHelpers.cmake) on the project
# beside this script: every mis-registration fails the configuration with its
# reason, and ctest, run as scripts/test runs it, keeps a server-bound run
# apart from every run that uses a test service but beside a run that uses
# none, runs whose shares of the cores do not fit the cores apart, and gives
# sound runs side by side sound servers of their own (one server: one sound
# run at a time). A run alone gets a private set of services and the default
# priority, every other run a lower one; on one core it runs beside nothing,
# on two beside light runs that use the services if it mostly waits, beside
# nothing if it computes, never beside the other run alone (one private set)
# or the server-bound run.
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
sound-free|Arithmetic: uses a sound server, but its labels name no test service
sound-lock-by-hand|ByHand: locks pulse_default_output: a sound test takes a sound server of its own
costs-malformed|not a test, its seconds and its CPU seconds (one decimal each): Arithmetic
CASES

"$cmake" -S "$here" -B "$work/sound" -DVK_SOURCE_DIR="$source" > "$work/sound.log" 2>&1 ||
  fail "the sound registration failed to configure: $(cat "$work/sound.log")"
# One core (ten tenths) and two sound servers, then one sound server.
export VK_REGISTRATION_LOG="$work/runs.log"
VK_TEST_CPUS=1 VK_TEST_PULSE_SERVERS="unix:/one;unix:/two" \
  "$ctest" --test-dir "$work/sound" --parallel 8 > "$work/ctest.log" 2>&1 || fail "ctest failed: $(cat "$work/ctest.log")"
export VK_REGISTRATION_LOG="$work/one-server.log"
env -u VK_TEST_PULSE_SERVERS VK_TEST_CPUS=1 \
  "$ctest" --test-dir "$work/sound" --parallel 8 -R '^Sound' > "$work/ctest-one-server.log" 2>&1 ||
  fail "ctest with one sound server failed: $(cat "$work/ctest-one-server.log")"
export VK_REGISTRATION_LOG="$work/two-cores.log"
VK_TEST_CPUS=2 VK_TEST_PULSE_SERVERS="unix:/one;unix:/two" VK_TEST_PRIVATE_DISPLAYS=":1" \
  "$ctest" --test-dir "$work/sound" --parallel 8 > "$work/ctest-two-cores.log" 2>&1 ||
  fail "ctest on two cores failed: $(cat "$work/ctest-two-cores.log")"
python3 - "$work/runs.log" "$work/one-server.log" "$work/two-cores.log" <<'CHECK' || exit 1
import sys
def read(path):
    runs = {}
    for line in open(path):
        suite, what, at, server, niceness = line.split()
        runs.setdefault(suite, {})[what] = float(at)
        runs[suite]["server"] = server
        runs[suite]["nice"] = int(niceness)
    return runs
runs, alone, two = read(sys.argv[1]), read(sys.argv[2]), read(sys.argv[3])
expected = {"Watching", "Timed", "TimedToo", "UsingA", "UsingB", "Arithmetic", "SoundA", "SoundB", "BusyA", "BusyB",
            "Waiting"}
for name, log in (("one core", runs), ("two cores", two)):
    if set(log) != expected or any(len(r) != 4 for r in log.values()):
        sys.exit(f"check-registration: runs on {name} {log}, expected one each of {sorted(expected)}")
if set(alone) != {"SoundA", "SoundB"} or any(len(r) != 4 for r in alone.values()):
    sys.exit(f"check-registration: runs with one sound server {alone}, expected SoundA and SoundB")
def overlap(runs, a, b):
    return runs[a]["start"] < runs[b]["end"] and runs[b]["start"] < runs[a]["end"]
faults = []
for timed in ("Timed", "TimedToo"):
    for other in expected - {timed}:
        if overlap(runs, timed, other):
            faults.append(f"on one core the run alone {timed} ran beside {other}")
    for log in (runs, two):
        if log[timed]["server"] != "private" or log[timed]["nice"] != 0:
            faults.append(f"the run alone {timed} had {log[timed]['server']} and niceness {log[timed]['nice']}, "
                          "not a private set and the default priority")
for log in (runs, two):
    for other in expected - {"Timed", "TimedToo"}:
        if log[other]["nice"] <= 0 or log[other]["server"] == "private":
            faults.append(f"{other} had {log[other]['server']} and niceness {log[other]['nice']}: "
                          "a run beside a run alone has a lower priority and no private set")
if not any(overlap(two, "Timed", user) for user in ("UsingA", "UsingB", "Waiting", "SoundA", "SoundB")):
    faults.append("on two cores the run alone ran beside no light run that uses a service")
for other in ("TimedToo", "Watching"):
    if overlap(two, "Timed", other):
        faults.append(f"on two cores the run alone ran beside {other}")
for other in expected - {"TimedToo"}:
    if overlap(two, "TimedToo", other):
        faults.append(f"on two cores the run alone that computes ran beside {other}")
for user in ("UsingA", "UsingB", "SoundA", "SoundB"):
    if overlap(runs, "Watching", user):
        faults.append(f"the server-bound run ran beside {user}, which uses a test service")
if not overlap(runs, "Watching", "Arithmetic"):
    faults.append("the server-bound run did not share the cores with the run that uses no service")
if overlap(runs, "BusyA", "BusyB"):
    faults.append("two runs that use 0.6 of the one core each ran side by side")
if not (overlap(runs, "Waiting", "BusyA") or overlap(runs, "Waiting", "BusyB")):
    faults.append("the run that waits did not share the core with a busy run")
if not overlap(runs, "SoundA", "SoundB"):
    faults.append("the sound runs did not run side by side on the two sound servers")
if runs["SoundA"]["server"] == runs["SoundB"]["server"] or "-" in (runs["SoundA"]["server"], runs["SoundB"]["server"]):
    faults.append(f"the sound runs were not given servers of their own: {runs['SoundA']['server']}, {runs['SoundB']['server']}")
for user in ("UsingA", "Arithmetic", "BusyA"):
    if runs[user]["server"] != "-":
        faults.append(f"{user}, which plays no sound, was given a sound server")
if overlap(alone, "SoundA", "SoundB"):
    faults.append("with one sound server, the sound runs ran side by side")
if faults:
    sys.exit("check-registration: " + "; ".join(faults) + f" (runs: {runs}; with one server: {alone}; on two cores: {two})")
CHECK
echo "check-registration: passed"
