#!/usr/bin/env bash
# Runs the game on its bundled demo content for one CTest case.
#   runDemo.sh <kvgame> <case> <scratch folder> <stored images folder>
# Cases:
#   offscreen  without a display: -demo -quit loads the mission and ends with 0
#   menu       -quit ends with 0 once the main menu is up
#   relight    an edited mission's sun lights the scene again under a new
#              cache file keyed by the mission file's CRC
#   xvfb-run   the same in a window under plain xvfb-run -a
#   xvfb       (run under withXvfb.sh) the menu, Enter/the start button, the
#              mission's first frame against a stored image, the nearest and
#              the farthest zoom levels against theirs, a held key flying the
#              camera, Escape back to the menu, full screen at 800x600 on
#              the bare 1024x768 screen: the window and the menu take the
#              screen's size; quit with 0
set -euo pipefail
exe=$1; case=$2; work=$3; images=$4
rm -rf "$work"; mkdir -p "$work/runtime"
# The preferences go to a user data folder of the run's own.
mkdir -p "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1
# Sound goes to OpenAL Soft's wave back end, into a file of the run's own.
# Mono at a low rate: the file grows for as long as the game runs.
printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = 11025\n[wave]\nfile = %s\n' "$work/mixer.wav" >"$work/alsoft.conf"
export ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave
prefs=$work/data/$(basename "$exe")/prefs.cs
# Screenshots go there too: scripts write only inside the game and user data folders.
shots=$work/data/$(basename "$exe")
cd "$(dirname "$exe")"
out=$work/stdout.txt

. "$(dirname "$0")/../support/gameSession.sh"

# Whether a console line matches. grep reads to the end: with -q it would stop
# early, and under pipefail the writer's broken pipe would fail the test.
has_line() { lines | grep -e "$1" >/dev/null; }

# The loading lines come in order with a growing progress.
check_loading() {
  local last=-1 p
  for p in $(lines | sed -n 's/^Demo: loading \([0-9]*\)% .*/\1/p'); do
    [ "$p" -gt "$last" ] || fail "progress went from $last to $p"
    last=$p
  done
  [ "$last" = 100 ] || fail "the progress ended at $last"
  has_line '^Demo: mission objects [1-9]' || fail "the mission made no objects"
  # Every sound source of the mission (the wind) could be made.
  has_line '^AudioEmitter::' && fail "an emitter has no sound: $(lines | grep -m1 '^AudioEmitter::')"
  return 0
}

case $case in
offscreen)
  # SDL loads and unloads the EGL (or GL) library with the window; held for the
  # whole run, the graphics stack's blocks stay traceable for the leak checker.
  export SDL_VIDEODRIVER=offscreen
  status=0
  LD_PRELOAD="libEGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 500 "$exe" -demo -quit -prefs "$prefs" </dev/null >"$out" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "kvgame ended with $status"
  wait_line '^Demo: mission loaded$'
  check_loading
  wait_line '^kvgame demo content: goodbye$'
  grep -q '^\$pref::Video::resolution = "800 600 32";' "$prefs" || fail "the preferences were not written"
  ;;
xvfb-run)
  # Plain xvfb-run: its X server resets when its last client leaves, so the
  # display must stay open from the first look until the window is up.
  export SDL_VIDEODRIVER=x11
  if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
  # -terminate makes the reset certain: the server ends with its last client.
  # (xvfb-run then fails to stop it and ends with 1: the game's own status is
  # kept in a file.)
  timeout 500 xvfb-run -a -s "-screen 0 1280x1024x24 -terminate" \
    sh -c 'LD_PRELOAD="libGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" "$0" -quit -prefs "$1"; echo $? >"$2"' "$exe" "$prefs" "$work/status" \
    </dev/null >"$out" 2>&1 || true
  status=$(cat "$work/status" 2>/dev/null || echo none)
  [ "$status" = 0 ] || fail "kvgame ended with $status"
  has_line 'no window could be opened' && fail "no window was opened"
  wait_line '^Demo: main menu$'
  has_line '^Platform: no display' && fail "the game ran without a display"
  wait_line '^kvgame demo content: goodbye$'
  ;;
relight)
  # The lighting cache is keyed by the mission file: a start after the
  # mission's sun is edited lights the scene again and saves a new file whose
  # mission chunk holds 17 xor the file's CRC. The mission is edited in a copy
  # of the run folder (linked where it can be).
  export SDL_VIDEODRIVER=offscreen
  run=$work/run
  cp -al "$(dirname "$exe")" "$run" 2>/dev/null || { rm -rf "$run"; cp -a "$(dirname "$exe")" "$run"; }
  cd "$run"
  mission=$run/missions/demo.mis
  cache=$work/data/$(basename "$exe")/lighting
  start() {
    : >"$out"
    status=0
    LD_PRELOAD="libEGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 120 "$run/$(basename "$exe")" -demo -quit -prefs "$prefs" </dev/null >"$out" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "kvgame ended with $status"
    wait_line '^Demo: mission loaded$'
  }
  # The saved file's name (in $saved), and its mission chunk against the file's CRC.
  check_saved() {
    local file
    file=$(lines | sed -n "s/^Successfully saved mission lighting file: '\(.*\)'$/\1/p" | tail -1)
    [ -n "$file" ] || fail "no lighting file was saved"
    python3 - "$file" "$mission" <<'PY' || fail "the mission chunk of $file is not the mission file's"
import struct, sys, zlib
head = open(sys.argv[1], 'rb').read(16)
version, count, kind, chunk = struct.unpack('<4I', head)
crc = ~zlib.crc32(open(sys.argv[2], 'rb').read()) & 0xFFFFFFFF
ok = version == 17 and kind == 0 and chunk == 17 ^ crc
print("mission chunk %08x, file crc %08x" % (chunk, crc))
sys.exit(0 if ok else 1)
PY
    saved=$(basename "$file")
  }
  start
  check_saved
  first=$saved
  # A second start with the same mission takes the cache.
  start
  has_line "^ Successfully loaded mission lighting file: '.*$first'$" || fail "the second start did not load $first"
  sed -i 's/openGLAzimuth = 120;/openGLAzimuth = 300;/; s/openGLElevation = 35;/openGLElevation = 12;/' "$mission"
  grep -q 'openGLAzimuth = 300;' "$mission" || fail "the sun could not be edited"
  start
  has_line '^ Successfully loaded mission lighting file' && fail "the edited mission loaded the old lighting"
  check_saved
  second=$saved
  [ "$second" != "$first" ] || fail "the edited mission saved under the old name $first"
  ls "$cache/$first" "$cache/$second" >/dev/null || fail "the cache folder lacks $first or $second"
  ;;
menu)
  export SDL_VIDEODRIVER=offscreen
  status=0
  LD_PRELOAD="libEGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 500 "$exe" -quit -prefs "$prefs" </dev/null >"$out" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "kvgame ended with $status"
  wait_line '^Demo: main menu$'
  has_line '^Demo: starting' && fail "the demo started without being asked"
  wait_line '^kvgame demo content: goodbye$'
  ;;
xvfb)
  export SDL_VIDEODRIVER=x11
  # The X11 GL library is unloaded with the window before the leak checker
  # runs, and its blocks can no longer be told from ours: in the sanitizer
  # build this run is checked for errors, not leaks.
  if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
  mkfifo "$work/input"
  LD_PRELOAD="libGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 500 "$exe" -prefs "$prefs" <"$work/input" >"$out" 2>&1 &
  pid=$!
  exec 3>"$work/input"
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  type_line() { printf '%s\n' "$1" >&3; }
  wait_line '^Demo: main menu$'
  window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  # The start button sits at 300,240 (200 x 40); where the engine has no GUI
  # controls, Enter does the same on the menu.
  type_line 'echo("T: start button " @ isObject(MainMenuStart));'
  wait_line '^T: start button [01]$'
  if has_line '^T: start button 1$'; then
    xdotool mousemove --window "$window" 400 260 click 1
  else
    xdotool key --window "$window" Return
  fi
  wait_line '^Demo: mission loaded$'
  check_loading
  # The shot waits until the client's control object has its god camera
  # component (the play view draws the world from then on), the lake, the
  # hamlet and the settler have reached the client as ghosts, and the view
  # has drawn two frames since.
  type_line 'function T_hasGodCamera() { %c = ServerConnection.getControlObject(); return isObject(%c) && %c.isMethod("getCameraCmp") && isObject(%c.getCameraCmp()); }'
  type_line 'function T_onClient(%obj) { %i = ClientGroup.getObject(0).getGhostID(%obj); return %i >= 0 && ServerConnection.resolveGhostID(%i) != 0; }'
  type_line 'function T_sceneArrived() { if (!T_onClient(Lake) || !T_onClient(Walker)) return false; for (%i = 0; %i < Hamlet.getCount(); %i++) if (!T_onClient(Hamlet.getObject(%i))) return false; return true; }'
  type_line 'function T_shotAfterFrames(%from, %file) { if (!T_hasGodCamera() || !T_sceneArrived()) %from = $TSControl::frameCount; if ($TSControl::frameCount > %from + 1) { screenShot(%file, "PNG"); echo("T: first shot"); } else schedule(20, 0, T_shotAfterFrames, %from, %file); }'
  type_line "T_shotAfterFrames(\$TSControl::frameCount, \"$shots/first.png\");"
  wait_line '^T: first shot$'
  # The shapes stand on the ground; the settler walks.
  type_line '$T::off = 0; for ($T::i = 0; $T::i < Hamlet.getCount(); $T::i++) { $T::p = Hamlet.getObject($T::i).getPosition(); $T::off += mAbs(getWord($T::p, 2) - getTerrainHeight($T::p)); } echo("T: off the ground by " @ $T::off @ " " @ ($T::off < 0.01));'
  wait_line '^T: off the ground by '
  has_line '^T: off the ground by .* 1$' || fail "shapes are $(lines | grep -m1 '^T: off the ground')"
  type_line 'echo("T: walker at " @ Walker.getPosition());'
  wait_line '^T: walker at '
  # The stored image: tests/demo/data/mission.png (terrain, sky, the hamlet,
  # the walking settler and the border's trees from the start camera), remade by
  #   cp build/tests/demo/demo-xvfb/data/kvgame/first.png tests/demo/data/mission.png
  # after a run of this case. Tolerance: at most 4% of the pixels may differ
  # by more than 10% of the range (llvmpipe's rounding between versions, and
  # the settler, who is somewhere else along its path at each run, and the
  # lake's shore line, which its waves move; the scene without its lake is
  # some 20% off).
  total=$((800 * 600))
  differ=$(compare -metric AE -fuzz 10% "$shots/first.png" "$images/mission.png" "$work/first-diff.png" 2>&1 >/dev/null || true)
  [[ "$differ" =~ ^[0-9]+$ ]] || fail "compare: $differ"
  [ $((differ * 25)) -le "$total" ] || fail "$differ of $total pixels differ from the stored image"
  # The shapes cast their shadows: the hamlet without them (a frame later)
  # differs where they fall, beyond the settler's few steps.
  type_line '$pref::LightManager::lkUseDynamicShadows = 0;'
  type_line 'schedule(500, 0, eval, "screenShot(\"'"$shots"'/unshadowed.png\", \"PNG\"); $pref::LightManager::lkUseDynamicShadows = 1; echo(\"T: unshadowed shot\");");'
  wait_line '^T: unshadowed shot$'
  convert "$shots/first.png" -crop 800x240+0+60 +repage "$work/first-hamlet.png"
  convert "$shots/unshadowed.png" -crop 800x240+0+60 +repage "$work/unshadowed-hamlet.png"
  shaded=$(compare -metric AE -fuzz 8% "$work/first-hamlet.png" "$work/unshadowed-hamlet.png" null: 2>&1 || true)
  [[ "$shaded" =~ ^[0-9]+$ ]] || fail "compare: $shaded"
  echo "shadowed pixels of the hamlet: $shaded"
  [ "$shaded" -ge 400 ] || fail "the shapes' shadows change only $shaded pixels of the hamlet"
  # Each zoom level from the start view draws the hamlet's houses, trees and
  # the walker, not only their shadows: the nearest (E, the start is the
  # third) and the farthest (Q twice), each shot once the camera has come to
  # rest, against its stored image (tests/demo/data/zoom<level>.png, remade
  # from data/kvgame/zoom<level>.png of a run as mission.png is). Then back
  # to the start level.
  type_line 'function T_rest(%last, %n, %say) { %t = ServerConnection.getControlObject().getTransform(); if (%t $= %last && %n >= 5) { screenShot(%say, "PNG"); echo("T: at rest"); } else schedule(50, 0, T_rest, %t, %t $= %last ? %n + 1 : 0, %say); }'
  for step in "e 1" "q 2" "q 3"; do
    read -r key level <<<"$step"
    rested=$(lines | grep -c '^T: at rest$' || true)
    xdotool key --window "$window" "$key"
    type_line "T_rest(\"\", 0, \"$shots/zoom$level.png\");"
    wait_line '^T: at rest$' $((rested + 1))
    # The houses' red roofs (#c44e36), some hundreds of pixels at each level.
    roofs=$(convert "$shots/zoom$level.png" -fx 'r > 0.6 && g < 0.4 && b < 0.3 && r - g > 0.35 ? 1 : 0' \
      -format '%[fx:int(w * h * mean + 0.5)]' info:)
    echo "roof pixels at zoom level $level: $roofs"
    [ "$roofs" -ge 300 ] || fail "the houses are not drawn at zoom level $level ($roofs roof pixels)"
    if [ "$level" != 2 ]; then
      differ=$(compare -metric AE -fuzz 10% "$shots/zoom$level.png" "$images/zoom$level.png" "$work/zoom$level-diff.png" 2>&1 >/dev/null || true)
      [[ "$differ" =~ ^[0-9]+$ ]] || fail "compare: $differ"
      [ $((differ * 25)) -le "$total" ] || fail "$differ of $total pixels at zoom level $level differ from the stored image"
    fi
  done
  rested=$(lines | grep -c '^T: at rest$' || true)
  xdotool key --window "$window" e
  type_line "T_rest(\"\", 0, \"$shots/zoom2.png\");"
  wait_line '^T: at rest$' $((rested + 1))
  # Fly forward with the key held.
  xdotool keydown --window "$window" w
  type_line 'echo("T: forward " @ $mvForwardAction);'
  wait_line '^T: forward 1$'
  type_line 'schedule(500, 0, eval, "screenShot(\"'"$shots"'/second.png\", \"PNG\"); echo(\"T: second shot\");");'
  wait_line '^T: second shot$'
  xdotool keyup --window "$window" w
  type_line 'echo("T: walker at " @ Walker.getPosition());'
  wait_line '^T: walker at ' 2
  [ "$(lines | grep '^T: walker at ' | sort -u | wc -l)" = 2 ] || fail "the settler stood still"
  type_line 'echo("T: forward " @ $mvForwardAction);'
  wait_line '^T: forward 0$'
  # The terrain in the lower half must have moved.
  convert "$shots/first.png" -crop 800x300+0+300 +repage "$work/first-low.png"
  convert "$shots/second.png" -crop 800x300+0+300 +repage "$work/second-low.png"
  moved=$(compare -metric AE -fuzz 5% "$work/first-low.png" "$work/second-low.png" null: 2>&1 || true)
  [[ "$moved" =~ ^[0-9]+$ ]] || fail "compare: $moved"
  [ "$moved" -ge $((800 * 300 / 20)) ] || fail "flying forward moved only $moved pixels of the terrain"
  # Escape: back to the menu; then quit.
  xdotool key --window "$window" Escape
  wait_line '^Demo: main menu$' 2
  # Full screen at 800x600 on a 1024x768 screen with no window manager: the
  # window is made the screen's size, and the menu is laid out for the
  # window it is drawn in.
  type_line 'echo("T: full screen " @ setDisplayDevice("OpenGL", 800, 600, 32, true) SPC Canvas.getExtent());'
  wait_line '^T: full screen '
  window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | tail -1)
  size=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: \([0-9]*\)x\([0-9]*\)$/\1 \2/p')
  shown=$(lines | sed -n 's/^T: full screen //p' | tail -1)
  [ "$shown" = "1 1024 768" ] && [ "$size" = "1024 768" ] || fail "full screen: [$shown], the window ${size}"
  type_line 'quit();'
  status=0; wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "kvgame ended with $status"
  wait_line '^kvgame demo content: goodbye$'
  ;;
*) fail "unknown case $case" ;;
esac
echo "demo $case: ok"
