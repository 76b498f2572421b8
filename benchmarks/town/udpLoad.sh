#!/usr/bin/env bash
# A load run of a hosted town over UDP on 127.0.0.1: a host without a window
# (tests/town/data/hostTown.cs) and <players> headless players
# (tests/town/data/headlessPlayer.cs) that join at once and order and place
# for <seconds>, then leave:
#   udpLoad.sh <kvgame> <scratch folder> [players (4)] [seconds (600)]
# Prints the host's clock against real time, its processor time a 32 ms
# tick, its memory every 30 s, and each player's counts; fails when a player
# was dropped, an order went unanswered or the server let a foreign order
# through.
set -euo pipefail
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); work=$2; players=${3:-4}; seconds=${4:-600}
data=$(cd "$(dirname "$0")/../../tests/town/data" && pwd)
rm -rf "$work"; mkdir -p "$work"
export CI=1 SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
cd "$(dirname "$exe")"
# Each game its own user data folder, one copy each.
mkdir -p "$work/host/runtime" "$work/host/data"
XDG_RUNTIME_DIR=$work/host/runtime XDG_DATA_HOME=$work/host/data \
  "$exe" "$data/hostTown.cs" "$players" $((seconds + 300)) </dev/null >"$work/host.log" 2>&1 &
host=$!
lines() { tr '\r' '\n' <"$1"; }
port=
for _ in $(seq 600); do
  port=$(lines "$work/host.log" | sed -n 's/.*UDP initialized on port \([1-9][0-9]*\).*/\1/p' | head -1)
  [ -n "$port" ] && break
  kill -0 $host 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { echo "the host named no port"; kill $host 2>/dev/null; exit 1; }
pids=()
for i in $(seq "$players"); do
  mkdir -p "$work/p$i/runtime" "$work/p$i/data"
  XDG_RUNTIME_DIR=$work/p$i/runtime XDG_DATA_HOME=$work/p$i/data \
    "$exe" "$data/headlessPlayer.cs" "$port" 100000 "$seconds" </dev/null >"$work/p$i.log" 2>&1 &
  pids+=($!)
done
# Once every player is in: the host's memory (resident kB) every 30 s, and
# its processor time until the players have left.
joined() { for i in $(seq "$players"); do lines "$work/p$i.log" | grep -q '^P: joined' || return 1; done; }
for _ in $(seq 1200); do joined && break; kill -0 $host 2>/dev/null || break; sleep 0.1; done
joined || echo "not every player joined"
ticks() { awk '{print $14 + $15}' "/proc/$host/stat"; }
hz=$(getconf CLK_TCK)
start=$(date +%s%N); cpu0=$(ticks); cpu=$cpu0; rss_max=0; rss_first=
while kill -0 $host 2>/dev/null; do
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$host/status" 2>/dev/null || echo 0)
  [ -n "$rss_first" ] || rss_first=$rss
  [ "${rss:-0}" -gt "$rss_max" ] && rss_max=$rss
  echo "memory ${rss} kB at $(( ($(date +%s%N) - start) / 1000000000 )) s"
  for _ in $(seq 30); do
    kill -0 $host 2>/dev/null || break
    lines "$work/host.log" | grep -q '^H: all left' && break
    cpu=$(ticks 2>/dev/null || echo "$cpu")
    sleep 1
  done
done
end=$(date +%s%N)
wait $host || true
status=0
for i in $(seq "$players"); do
  wait "${pids[$((i - 1))]}" || status=1
  done_line=$(lines "$work/p$i.log" | grep '^P: done' || true)
  echo "player $i: ${done_line:-no end line}"
  lines "$work/p$i.log" | grep -q '^P: dropped' && { echo "player $i was dropped"; status=1; }
  [ -n "$done_line" ] || status=1
  # Every foreign order refused; every order answered.
  read -r _ _ _ _ _ moves _ foreign _ builds <<<"$done_line"
  [ "${foreign%%/*}" = 0 ] || { echo "player $i: a foreign order went through"; status=1; }
done
lines "$work/host.log" | grep '^H: ' | tail -3
refused=$(lines "$work/host.log" | grep -c 'commands none of the objects of its order; refused' || true)
echo "host: foreign orders refused $refused"
real_ms=$(( (end - start) / 1000000 ))
echo "host: processor $(( (cpu - cpu0) * 1000 / hz )) ms over $real_ms ms real, $(( (cpu - cpu0) * 1000 * 32 * 1000 / hz / real_ms )) us a 32 ms tick"
echo "host: memory first ${rss_first} kB, most ${rss_max} kB"
exit $status
