#!/usr/bin/env bash
# Starts the program with a fresh home, waits for its main window, sends it a
# termination signal and expects a clean exit within 10 s; once for SIGTERM,
# once for SIGINT.
set -euo pipefail
program=$1
if [[ -z "${DISPLAY:-}" ]]; then
  echo "no X display: run under scripts/with-test-services" >&2
  exit 1
fi
for signal in TERM INT; do
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    "$program" >"$home/out.log" 2>&1 &
  pid=$!
  shown=0
  for _ in $(seq 1 300); do
    if xdotool search --pid "$pid" --name "^Vortiq Kelvane$" >/dev/null 2>&1; then
      shown=1
      break
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the program ended before showing its window:" >&2
      cat "$home/out.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  if [[ $shown != 1 ]]; then
    echo "no main window within 30 s" >&2
    kill -KILL "$pid" || true
    exit 1
  fi
  kill -"$signal" "$pid"
  status=
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && status=0 || status=$?
      break
    fi
    sleep 0.1
  done
  if [[ -z $status ]]; then
    echo "SIG$signal: still running after 10 s" >&2
    cat "$home/out.log" >&2
    kill -KILL "$pid"
    exit 1
  fi
  if [[ $status != 0 ]]; then
    echo "SIG$signal: exit status $status" >&2
    cat "$home/out.log" >&2
    exit 1
  fi
  if ! ls "$home/.config/Vortiq Kelvane"/* >/dev/null 2>&1; then
    echo "SIG$signal: no settings stored" >&2
    exit 1
  fi
  echo "SIG$signal: clean exit"
  rm -rf "$home"
  trap - EXIT
done
