#!/usr/bin/env bash
# A town session recorded as a journal and played back (CTest town.journal).
#   runJournal.sh <kvgame> <scratch folder>
# The recording: New town from the menu, a house placed, a settler moves in,
# the town saved to slot 0, quit. The playback (playJournal.sh) runs the
# journal alone in a fresh user folder; its saved game must equal the
# recording's byte for byte.
set -euo pipefail
exe=$1; work=$2
. "$(dirname "$0")/playJournal.sh"
rm -rf "$work"; mkdir -p "$work"
export SDL_VIDEODRIVER=offscreen CI=1
name=$(basename "$exe")
out=""
pid=""

. "$(dirname "$0")/../support/gameSession.sh"
# The console only once a run has one.
fail() { echo "FAIL: $*"; if [ -n "$out" ]; then echo "--- console:"; tr '\r' '\n' <"$out" | grep -v '^% *$' | tail -60; fi; exit 1; }
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT

# One run's own folders: user data, runtime, sound to a wave file.
setup_run() {
  local run=$work/$1
  mkdir -p "$run/runtime" "$run/data/$name"
  printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = 11025\n[wave]\nfile = %s\n' "$run/mixer.wav" >"$run/alsoft.conf"
  export XDG_RUNTIME_DIR=$run/runtime XDG_DATA_HOME=$run/data ALSOFT_CONF=$run/alsoft.conf ALSOFT_DRIVERS=wave
  out=$run/stdout.txt
}
saved_game() { find "$work/$1/data" -name town.sav | head -1; }

cd "$(dirname "$exe")"

# Record.
setup_run record
journal=$work/record/data/$name/town.jrn
mkfifo "$work/input"
LD_PRELOAD="libEGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 300 "$exe" -jSave "$journal" -prefs "$work/record/data/$name/prefs.cs" \
  <"$work/input" >"$out" 2>&1 &
pid=$!
exec 3>"$work/input"
wait_line '^Demo: main menu$'
type_line 'MainMenuGui::onNewTown();'
wait_line '^Town: ready$'
type_line 'townPlace(HouseData, "-226 -216", true);'
wait_line '^Town: Settler[0-9]+ lives in [0-9]+$'
type_line 'townSave(0);'
wait_line '^Town: saved to slot 0$'
type_line 'quit();'
status=0; wait "$pid" || status=$?
pid=""
exec 3>&-
[ "$status" = 0 ] || fail "the recording ended with $status"
recorded=$(saved_game record)
[ -n "$recorded" ] || fail "the recording saved no game"
[ -s "$journal" ] || fail "no journal was written"

# Play back in a fresh user folder; the journal's end ends the game.
play_journal "$exe" "$journal" "$recorded" "$work/play"
echo "town journal: ok ($(stat -c %s "$recorded") bytes, $(stat -c %s "$journal") bytes of journal)"
