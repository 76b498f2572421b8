# Plays a recorded town journal back and compares the saved games (sourced
# by runJournal.sh and runTown.sh, which give fail and read the console
# named by out).
#   play_journal <kvgame> <journal> <the recording's town.sav> <fresh folder>
# Without a display, in a fresh user folder, live input ignored: the
# journal's end ends the game, which must have saved slot 0 with the same
# bytes.
play_journal() {
  local exe=$1 journal=$2 recorded=$3 run=$4 name status played
  name=$(basename "$exe")
  rm -rf "$run"; mkdir -p "$run/runtime" "$run/data/$name"
  printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = 11025\n[wave]\nfile = %s\n' "$run/mixer.wav" >"$run/alsoft.conf"
  cp "$journal" "$run/town.jrn"
  out=$run/stdout.txt
  status=0
  (
    cd "$(dirname "$exe")"
    export SDL_VIDEODRIVER=offscreen XDG_RUNTIME_DIR=$run/runtime XDG_DATA_HOME=$run/data \
      ALSOFT_CONF=$run/alsoft.conf ALSOFT_DRIVERS=wave
    LD_PRELOAD="libEGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 600 "$exe" -jPlay "$run/town.jrn" \
      -prefs "$run/data/$name/prefs.cs" </dev/null >"$out" 2>&1
  ) || status=$?
  [ "$status" = 0 ] || fail "the playback ended with $status"
  tr '\r' '\n' <"$out" | grep -E '^Town: saved to slot 0$' >/dev/null || fail "the playback saved no game"
  played=$(find "$run/data" -path '*Slot 0/town.sav' | head -1)
  [ -n "$played" ] || fail "the playback saved no game file"
  if ! cmp "$recorded" "$played"; then
    cmp -l "$recorded" "$played" | head -10
    fail "the played-back game differs from the recorded one ($(stat -c %s "$recorded") and $(stat -c %s "$played") bytes)"
  fi
}
