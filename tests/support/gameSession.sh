# Shared by the shell cases that play kvgame: sourced after setting
#   exe (kvgame), work (scratch folder, made afresh), out (console file).
# Gives start_game, type_line, wait_line, stop_game, check_errors and
# like_image; the game reads console lines from a pipe and its user data
# folder is $work/data/<exe name>.
pid=""
fail() { echo "FAIL: $*"; echo "--- console:"; tr '\r' '\n' <"$out" | grep -v '^% *$' | tail -80; exit 1; }
# The console so far; a reader that stops early (grep -q) must not fail a pipefail pipeline.
lines() { tr '\r' '\n' <"$out" || true; }
# wait_line <pattern> [count]: waits (at most 180 s) until the console holds
# that many lines matching the pattern.
wait_line() {
  local pattern=$1 count=${2:-1} i
  for ((i = 0; i < 6000; i++)); do
    if [ "$(lines | grep -c -E "$pattern" || true)" -ge "$count" ]; then return 0; fi
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      [ "$(lines | grep -c -E "$pattern" || true)" -ge "$count" ] && return 0
      fail "kvgame ended before /$pattern/"
    fi
    sleep 0.1
  done
  fail "no console line /$pattern/ within 600 s"
}
# wait_relit <pattern> [relight pattern]: waits (at most 600 s) for a light
# map relight line after the last console line matching the pattern.
relit_since() {
  lines | awk -v p="$1" -v r="${2:-^Terrain light map relit over }" \
    '$0 ~ p { found = 1; seen = 0 } found && $0 ~ r { seen = 1 } END { exit !seen }'
}
wait_relit() {
  local i
  for ((i = 0; i < 6000; i++)); do
    relit_since "$@" && return 0
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      relit_since "$@" && return 0
      fail "kvgame ended before a relight after /$1/"
    fi
    sleep 0.1
  done
  fail "no light map relight after /$1/ within 600 s"
}
# The last value a "T: <tag> " line gave.
line_value() { lines | sed -n "s/^T: $1 //p" | tail -1; }
# Console lines that report a fault (the sound library's chatter aside, and
# the empty bitmap name a profile without a picture gives).
check_errors() {
  local bad
  bad=$(lines | grep -v -e '^ALSA lib' -e '^Failed to load profile bitmap ()$' |
    grep -E 'rror|Unable to|Unknown command|wrong number of arguments|[Ff]ailed|not found|is not a member|names no' || true)
  [ -z "$bad" ] || fail "error lines: $bad"
}
# start_game <GL library to preload> [more words for kvgame]
start_game() {
  rm -f "$work/input"; mkfifo "$work/input"
  : >"$out"
  LD_PRELOAD="$1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 600 "$exe" -prefs "$prefs" "${@:2}" <"$work/input" >>"$out" 2>&1 &
  pid=$!
  exec 3>"$work/input"
}
type_line() { printf '%s\n' "$1" >&3; }
stop_game() {
  type_line 'quit();'
  local status=0; wait "$pid" || status=$?
  pid=""
  exec 3>&-
  [ "$status" = 0 ] || fail "kvgame ended with $status"
  wait_line '^kvgame demo content: goodbye$'
}
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT
# like_image <shot> <stored> [n]: at most one n-th (25th) of the pixels
# differ by more than 10% of the range. KV_WRITE_REFERENCE=1 stores the shot.
like_image() {
  local differ total
  if [ -n "${KV_WRITE_REFERENCE:-}" ]; then cp "$1" "$2"; return 0; fi
  [ -f "$2" ] || fail "no $2"
  total=$(identify -format '%[fx:w * h]' "$2")
  differ=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true)
  [[ "$differ" =~ ^[0-9]+$ ]] || fail "compare: $differ"
  [ $((differ * ${3:-25})) -le "$total" ] || fail "$differ of $total pixels of $1 differ from $2"
}
