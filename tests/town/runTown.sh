#!/usr/bin/env bash
# Plays the town for one CTest case.
#   runTown.sh <kvgame> <case> <scratch folder> <stored images folder>
# Cases:
#   offscreen  without a display: New town from the menu, a house and a
#              woodcutter placed, ten game minutes at full speed (the
#              woodcutter's workers bring wood past the goal's 100, the
#              disaster manager's fire spreads from House1 to House2 and
#              the settlers put both out (the houses' health and the
#              happiness afterwards as the rules give them), the bandit
#              attack comes and goes,
#              the train halts at both stations),
#              quit with 0 and no error line
#   xvfb       (run under withXvfb.sh) as a person: New town, click the
#              task button (the goal's dialog again), click a settler
#              (the cursor highlight names it beside the pointer), order it
#              with the right button until it arrives, drag over the
#              settlers (those inside the box are selected, those outside
#              not) and order the group (each order through the command
#              system; their health bars follow them; each arrives), a
#              house from the build menu (refused at the town hall's edge,
#              where its preview's footprint is red, as the town's ground
#              rule refuses it; its preview
#              follows the pointer to clear ground, all green there, placed
#              there, a settler moves in), out with Q, a woodcutter from the build
#              menu and in with E (its workers bring wood, the HUD's count
#              rises), a click on the minimap moves the camera, save
#              through the Escape menu, quit, start again, Load town, the
#              same objects and goals, pan with A, turn with Left;
#              screenshots against stored images; the first session,
#              recorded as a journal (-jSave), played back without a
#              display (playJournal.sh): the same saved game byte for byte
#              and the same shots
#   saveRoundTrip  without a display: a town run past its fire and into the
#              bandit attack (340 game seconds; an order for the bandits is
#              refused by the server), saved through the Escape
#              menu's button; a fresh process loads it
#              from the main menu, loads it once more and saves it again
#              at once: both saved games are the same bytes (every object's
#              record, every component, the AI, timers, tasks, the bandit
#              attack and the camp's points); then the
#              loaded town runs on with its kinds as saved
#   runOn      without a display, in fixed game steps: a town saved and run
#              on for 60 game seconds (the unbroken run); a fresh process
#              loads the save and runs on as long, the generators seeded
#              alike: both towns have the same objects, people and goals
#   editorSave without a display: the world editor moves House1 and drops a
#              new house from its creator, File > Save writes the mission
#              into the user data folder (the shipped file keeps its
#              bytes, the copy holds the town's settlers); the next start
#              loads the copy: House1 where it was put, the new house, as
#              many mission objects and settlers as were saved; back to the
#              shipped town,
#              the start after that has House1 where it was shipped
#   editorXvfb (run under withXvfb.sh) as a person: New town, F11 opens the
#              world editor, a click on House1 selects it, a drag moves it,
#              Ctrl+Z puts it back and Ctrl+Y moves it again, Alt and a
#              drag turn a tree, the creator's House button makes a new
#              house that a click sets down under the pointer, Ctrl+S
#              saves; the next start has House1 where it was dragged, the
#              tree turned and the new house
#   callbacks  without a display, one town per row of a table: a script
#              callback that deletes its own object or its owner (the
#              bandit attack, a burning house, a train's car, a new tenant,
#              the task listener, a house leaving the team), then 30 game
#              seconds more: the game
#              still runs and quits with 0
#   userFiles  without a display, the player's files: the world and terrain
#              editors save in a loop and the game is killed at three
#              points; the next start loads both copies whole and the town
#              has its ground. Then a damaged mission, terrain and main
#              menu in the user folder: each is set aside with a line and
#              the shipped file used (the menu has its buttons, the town its
#              ground); links planted at the saves' temporary names and at
#              the lighting folder lead no write or delete outside; "Back
#              to the shipped town" then New town in the same process gives
#              the shipped town
set -euo pipefail
exe=$1; case=$2; work=$3; images=$4
. "$(dirname "$0")/playJournal.sh"
rm -rf "$work"; mkdir -p "$work/runtime"
mkdir -p "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1
printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = 11025\n[wave]\nfile = %s\n' "$work/mixer.wav" >"$work/alsoft.conf"
export ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave
prefs=$work/data/$(basename "$exe")/prefs.cs
shots=$work/data/$(basename "$exe")
cd "$(dirname "$exe")"
out=$work/stdout.txt
pid=""

. "$(dirname "$0")/../support/gameSession.sh"
has_line() { lines | grep -E -e "$1" >/dev/null; }
# After a Load town: slot 0 loaded and the town ready, with the state it was
# saved with (in $saved).
check_loaded_state() {
  wait_line '^Town: loaded slot 0 '
  wait_line '^Town: ready$'
  type_line 'echo("T: state " @ townState());'
  wait_line '^T: state '
  local loaded
  loaded=$(lines | sed -n 's/^T: state //p' | tail -1)
  [ "$saved" = "$loaded" ] || fail "saved [$saved], loaded [$loaded]"
}

# Each object's place, character and AI, each building's people, and the
# bandit attack, in one line (T_components); T_lasting gives each object's
# kind and health, each character's home, work and levels, each building's
# tenants, employees and fire, but not where objects stand or what their AI
# does.
define_components() {
  type_line 'function T_place(%o) { %p = %o.getPosition(); return %o.saveID SPC %o.getDataBlock().getName() SPC mFloatLength(getWord(%p, 0), 2) SPC mFloatLength(getWord(%p, 1), 2) SPC %o.health; }'
  type_line 'function T_character(%o) { %c = KVGQueryInterface(%o.getId(), $CID_CHARACTER); return isObject(%c) ? " hunger " @ %c.getHunger() @ " xp " @ %c.GetExperience() @ " level " @ %c.GetLevel() : ""; }'
  type_line 'function T_ai(%o) { %a = KVGQueryInterface(%o.getId(), $CID_AI); return isObject(%a) ? " ai " @ %a.getCurrAction() SPC %a.getActionCount() SPC %a.getCurrentStateMachine() : ""; }'
  type_line 'function T_ref(%v) { return isObject(%v) ? "#" @ %v.saveID : %v; }'
  type_line 'function T_people(%o) { return " people " @ %o.tenants SPC %o.workers SPC T_ref(%o.home) SPC T_ref(%o.workplace); }'
  # The bandit attack (its bandits by save id) and the bandits waiting at each point of the camp.
  type_line 'function T_attack() { %a = townBanditAttackNow(); %t = "attack"; for (%i = 0; isObject(%a) && %i < %a.GetAttackerCount(); %i++) %t = %t SPC %a.GetAttacker(%i).saveID; for (%k = 0; %k < kvgGetSpawnCount(4); %k++) %t = %t SPC "camp" SPC kvgGetSpawnPt(4, %k).GetSpawnedCount(); return %t; }'
  type_line 'function T_components() { %t = "|" @ T_attack(); for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); %t = %t @ "|" @ T_place(%o) @ T_character(%o) @ T_ai(%o) @ T_people(%o); } return %t; }'
  type_line 'function T_lives(%o) { %c = KVGQueryInterface(%o.getId(), $CID_CHARACTER); return isObject(%c) ? " home " @ T_ref(%c.hasHome() ? %c.getHome() : "") @ " work " @ T_ref(%c.hasWork() ? %c.getWork() : "") : ""; }'
  type_line 'function T_staff(%o) { %b = KVGQueryInterface(%o.getId(), $CID_BUILDING); return isObject(%b) ? " tenants " @ %b.GetTenantCount() @ " employees " @ %b.GetEmployeeCount() @ " fire " @ %b.GetFireStrength() : ""; }'
  type_line 'function T_lasting() { %t = "|" @ T_attack(); for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); %t = %t @ "|" @ %o.saveID SPC %o.getDataBlock().getName() SPC %o.health @ T_character(%o) @ T_lives(%o) @ T_staff(%o); } return %t; }'
}

# Stored images: tests/town/data/<name>.png, remade from a run's
# build/tests/town/town-<case>/data/kvgame/<name>.png (also the preview
# crops preview_clear and preview_blocked). Tolerance: at most 4% of
# the pixels may differ by more than 10% of the range (llvmpipe's rounding
# between versions; the river's waves).
# like_image <shot> <stored> [n]: at most one n-th (25th) of the pixels differ.
like_image() {
  local differ total
  [ -f "$2" ] || fail "no $2"
  total=$(identify -format '%[fx:w * h]' "$2")
  differ=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true)
  [[ "$differ" =~ ^[0-9]+$ ]] || fail "compare: $differ"
  [ $((differ * ${3:-25})) -le "$total" ] || fail "$differ of $total pixels of $1 differ from $2"
}

case $case in
offscreen)
  export SDL_VIDEODRIVER=offscreen
  start_game libEGL.so.1
  wait_line '^Demo: main menu$'
  type_line 'MainMenuGui::onNewTown();'
  wait_line '^Town: ready$'
  # Full speed: the frames' time is scaled; the town's clock counts game
  # seconds. The script quits once ten game minutes are over.
  # A house on clear ground takes the homeless; one on the town hall is refused;
  # a woodcutter employs two, who bring wood to the storehouse.
  type_line 'townPlace(HouseData, "-226 -216", true);'
  wait_line '^Town: placed HouseData [0-9]+ at -226 -216$'
  wait_line '^Town: Settler[0-9]+ lives in [0-9]+$'
  type_line 'townPlace(HouseData, "-256 -256", true);'
  wait_line '^Town: blocked ground for HouseData at -256 -256$'
  type_line 'townPlace(WoodcutterData, "-250 -310", true);'
  wait_line '^Town: Settler[0-9]+ works at [0-9]+$' 2
  wait_line '^Town: goal 2 goal_wood$'
  # The clock speeds up only once the watch runs (typed lines take frames).
  # While the bandits are in the town or a fire burns the clock runs at 1:
  # everything goes by game time, but the AI decides once a frame, and short
  # frames keep the guards' and the firefighters' walks close to their goals.
  # Each house's name and health, and the town's happiness.
  type_line 'function T_houses() { %t = "happiness " @ mFloor(townCap("happiness").getCount()); for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() $= "HouseData") %t = %t SPC townName(%o) @ ":" @ %o.health; } return %t; }'
  # While a fire burns, where its fighters are and what their walks do (for a
  # run that gives up on the line below).
  type_line 'function T_fighters() { %t = ""; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); %ai = KVGQueryInterface(%o.getId(), $CID_AI); if (%o.fighting && isObject(%ai)) %t = %t SPC townName(%o) @ ":" @ mFloor(getWord(%o.getPosition(), 0)) @ "," @ mFloor(getWord(%o.getPosition(), 1)) @ ":" @ %ai.hasAction("firefight") @ ":" @ %o.walkPlans @ ":" @ mFloor(townNow() - %o.walkStart); } return %t; }'
  type_line 'function T_watch() { if (TownDisasters.HasDisaster($Town::fireType) && $Town::elapsed - $T_fightersAt >= 15) { $T_fightersAt = $Town::elapsed; echo("T: fighters" @ T_fighters()); } $timeScale = TownDisasters.HasDisaster($Town::banditType) || TownDisasters.HasDisaster($Town::fireType) ? 1 : 16; if ($Town::elapsed >= 600) { echo("T: fires burning " @ TownDisasters.HasDisaster($Town::fireType)); echo("T: houses " @ T_houses()); echo("T: ten minutes " @ townState()); quit(); } else schedule(200, 0, T_watch); }'
  # The tornado (due at minute 8) would take off health by other steps than
  # the fire's: it comes later here.
  type_line '$Town::tornadoTime = 100000; T_watch();'
  wait_line '^T: ten minutes '
  status=0; wait "$pid" || status=$?
  pid=""
  [ "$status" = 0 ] || fail "kvgame ended with $status"
  wait_line '^kvgame demo content: goodbye$'
  # The fire starts at the house nearest the town hall, spreads to the house
  # in its reach, and the settlers put out every building that burned.
  has_line '^Town: fire at House1$' || fail "no fire at House1 in ten minutes"
  has_line '^Town: fire spreads to House2$' || fail "the fire did not spread to House2"
  for burnt in $(lines | sed -n 's/^Town: fire at //p' | sort -u); do
    has_line "^Town: fire out at $burnt\$" || fail "the settlers did not put out the fire at $burnt"
  done
  has_line '^Town: fires out, ' || fail "the town's fires never all went out"
  has_line '^T: fires burning 0$' || fail "the disaster manager still has the fire"
  # Afterwards, by the rules: a burning house loses the fire's 2 health at
  # each damage step; a house below full health (200) costs 5 of the
  # starting 50 happiness, and the HUD's client hears of each.
  read -r -a houses < <(lines | sed -n 's/^T: houses //p' | tail -1)
  [ "${houses[0]:-}" = happiness ] || fail "no houses line"
  damaged=0
  for house in "${houses[@]:2}"; do
    name=${house%%:*}; health=${house#*:}
    [[ "$health" =~ ^[0-9]+$ ]] || fail "$name has health $health, not a whole number of damage steps"
    if [ "$health" -lt 200 ]; then
      damaged=$((damaged + 1))
      [ $(((200 - health) % 2)) = 0 ] || fail "$name lost $((200 - health)) health, not whole damage steps"
      has_line "^Town: damage happiness -5 at $name\$" || fail "the client never heard of the damage at $name"
    fi
  done
  for burnt in House1 House2; do
    [[ " ${houses[*]} " =~ " $burnt:"(1[0-9][0-9]|[0-9][0-9]?)" " ]] || fail "$burnt burned but kept its health: ${houses[*]}"
  done
  [ "${houses[1]}" = $((50 - 5 * damaged)) ] || fail "happiness ${houses[1]} with $damaged damaged houses (${houses[*]})"
  has_line '^Town: bandits attack$' || fail "no bandit attack in ten minutes"
  # The guards hold the storehouse until the bandits are gone, and the
  # bandits wait there by game time: however slow the frames, the guards
  # are there first.
  has_line '^Town: bandit [0-9]+ driven off$' || fail "the settlers did not drive the bandits off"
  has_line '^Town: the bandits are gone$' || fail "the bandits stayed"
  # The woodcutter's two workers harvest the trees each production cycle:
  # the wood rises past the goal's 100 whatever the fire and the bandits do.
  has_line '^Town: wood [0-9]+$' || fail "no wood reached the storehouse in ten minutes"
  # The train runs along the railway and halts at both stations.
  has_line '^Town: train sets out$' || fail "no train set out"
  has_line '^Town: train halted at StationWest$' || fail "the train never halted at the west station"
  has_line '^Town: train halted at StationEast$' || fail "the train never halted at the east station"
  has_line '^Town: goal done goal_wood badge badge_stockpile$' || fail "the wood never reached 100"
  check_errors
  ;;
xvfb)
  export SDL_VIDEODRIVER=x11
  if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
  # Three frames on, a shot beside the preferences named on the command
  # line: a played-back journal writes its own in its own folder.
  shot_function='function T_shot(%from, %file, %tag) { if ($KVControl::worldFrames > %from + 2) { screenShot(filePath($Demo::prefsFile) @ "/" @ %file, "PNG"); echo("T: shot " @ %tag); } else schedule(20, 0, T_shot, %from, %file, %tag); }'
  # The first session, up to its quit, is recorded as a journal.
  journal=$shots/town.jrn
  start_game libGL.so.1 -jSave "$journal"
  wait_line '^Demo: main menu$'
  window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  # New town: the button at 300,300 (200 x 40).
  xdotool mousemove --window "$window" 400 320 click 1
  wait_line '^Town: ready$'
  # The goal's dialog reaches the HUD through the task listener.
  wait_line '^Town: dialog goal_house$'
  type_line "$shot_function"
  type_line 'T_shot($KVControl::worldFrames, "town.png", "shot1");'
  wait_line '^T: shot shot1$'
  # The task button over the town hall brings the goal's dialog again.
  # Once the play view has put it over the hall on the screen.
  type_line 'function T_taskAt() { %p = isObject(TownTaskButton) ? TownTaskButton.getPosition() : "-1 -1"; if (getWord(%p, 0) >= 0 && getWord(%p, 1) >= 0) echo("T: task button at " @ %p SPC TownTaskButton.getExtent()); else schedule(20, 0, T_taskAt); }'
  type_line 'T_taskAt();'
  wait_line '^T: task button at '
  read -r tx ty tw th < <(lines | sed -n 's/^T: task button at //p' | tail -1)
  xdotool mousemove --window "$window" $((tx + tw / 2)) $((ty + th / 2)) sleep 0.2 click 1
  wait_line '^Town: task button$'
  wait_line '^Town: dialog goal_house$' 2
  # Where a settler stands on the screen: the point through the control
  # camera's transform and field of view (800 x 600, the view's full width).
  type_line 'function T_screenOf(%p) { %t = ServerConnection.getControlObject().getTransform(); %d = VectorSub(%p, getWords(%t, 0, 2)); %x = VectorDot(%d, MatrixMulVector(%t, "1 0 0")); %y = VectorDot(%d, MatrixMulVector(%t, "0 1 0")); %z = VectorDot(%d, MatrixMulVector(%t, "0 0 1")); %f = 400 / mTan(mDegToRad($KVGodCamera::FOV) / 2); return mFloor(400 + %f * %x / %y) SPC mFloor(300 - %f * %z / %y); }'
  # The settlers stroll about the town hall on the real clock; with the
  # game's clock stopped they stand. The one on the screen farthest from
  # every other object is the one a click there selects.
  type_line 'function T_room(%o) { %near = 1e9; for (%k = 0; %k < TownObjects.getCount(); %k++) { %other = TownObjects.getObject(%k); %d = townDistance(%other.getPosition(), %o.getPosition()); if (%other != %o && %other.getDataBlock().canSelect && %d < %near) %near = %d; } return %near; }'
  type_line 'function T_loneSettler() { %best = ""; %room = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); %s = T_screenOf(%o.getPosition()); if (%o.getDataBlock().category !$= "settlers" || %o.teamNumber != 1 || getWord(%s, 0) < 60 || getWord(%s, 0) > 740 || getWord(%s, 1) < 100 || getWord(%s, 1) > 420) continue; if (T_room(%o) > %room) { %room = T_room(%o); %best = townName(%o) SPC %s; } } return %best; }'
  type_line '$timeScale = 0; echo("T: settler " @ T_loneSettler());'
  wait_line '^T: settler '
  read -r first sx sy < <(lines | sed -n 's/^T: settler \([A-Za-z0-9]*\) \([0-9-]*\) \([0-9-]*\)$/\1 \2 \3/p' | tail -1) || true
  [ -n "${sx:-}" ] || fail "no settler is on the screen"
  # The click's ground point and how far the settler stood from it.
  type_line "\$T::aim = $first; package T_click { function townPick(%p) { %o = Parent::townPick(%p); echo(\"T: pick at \" @ %p @ \" aimed \" @ townDistance(\$T::aim.getPosition(), %p) @ \" room \" @ T_room(\$T::aim.getId())); return %o; } }; activatePackage(T_click); echo(\"T: aiming\");"
  wait_line '^T: aiming$'
  xdotool mousemove --window "$window" "$sx" "$sy" click 1
  wait_line '^Town: selected '
  type_line 'deactivatePackage(T_click); $timeScale = 1;'
  has_line "^Town: selected $first\$" ||
    fail "a click on $first selected $(lines | sed -n 's/^Town: selected //p' | tail -1) ($(lines | grep '^T: pick at ' | tail -1))"
  # The selection holds the client's ghost, not the server's object.
  type_line 'echo("T: selection ghost " @ (ServerConnection.getGhostID($Town::selection) >= 0) SPC (LocalClientConnection.getGhostID($Town::selection) < 0));'
  wait_line '^T: selection ghost '
  [ "$(lines | sed -n 's/^T: selection ghost //p' | tail -1)" = "1 1" ] ||
    fail "the selection after a click is no ghost of the client: $(lines | grep '^T: selection ghost ' | tail -1)"
  # The cursor highlight names the one selected object beside the pointer
  # (its own name, not the object's).
  type_line 'function T_highlight() { if (CursorHighlight.isVisible()) echo("T: highlight " @ CursorHighlightText.stateUp @ " at " @ CursorHighlight.getPosition()); else schedule(20, 0, T_highlight); }'
  type_line 'T_highlight();'
  wait_line '^T: highlight '
  read -r hname hx hy < <(lines | sed -n 's/^T: highlight \(.*\) at \([0-9-]*\) \([0-9-]*\)$/\1 \2 \3/p' | tail -1)
  type_line "echo(\"T: label \" @ townLabel($first));"
  wait_line '^T: label '
  label=$(lines | sed -n 's/^T: label //p' | tail -1)
  [ "$hname" = "$label" ] || fail "the cursor highlight names [$hname], not $first's name $label"
  # Beside the pointer: right of it, its top within the cursor's 24 pixels.
  [ "$hx" -ge "$sx" ] && [ "$hx" -lt $((sx + 60)) ] && [ "$hy" -gt $((sy - 40)) ] && [ "$hy" -le $((sy + 24)) ] ||
    fail "the cursor highlight is at $hx $hy, the pointer at $sx $sy"
  xdotool mousemove --window "$window" 300 420 click 3
  wait_line '^Town: move order to [0-9-]+ [0-9-]+ for 1$'
  # The server's move state says when the settler stands at the point.
  read -r ox oy < <(lines | sed -n 's/^Town: move order to \([0-9-]*\) \([0-9-]*\) for 1$/\1 \2/p' | tail -1)
  arrived_near() {
    local name=$1 count=$2 x y
    wait_line "^Town: $name arrived at " "$count"
    read -r x y < <(lines | sed -n "s/^Town: $name arrived at //p" | tail -1)
    # A settler stops within 4 of its goal; a group crowds round it, each on
    # a free cell of its own (the places are whole units, cut toward zero).
    [ $(((x - ox) * (x - ox) + (y - oy) * (y - oy))) -le 144 ] || fail "$name stopped at $x $y, ordered to $ox $oy"
  }
  arrived_near "$first" 1
  screen_of() {
    type_line "echo(\"T: screen $1 \" @ T_screenOf(\"$2\" SPC getTerrainHeight(\"$2\")));"
    wait_line "^T: screen $1 "
    lines | sed -n "s/^T: screen $1 \([0-9-]*\) \([0-9-]*\)\$/\1 \2/p" | tail -1
  }
  # A drag round the two settlers nearest each other on the screen (the
  # clock stopped again) selects those inside the box; the right button
  # sends the group through the command system (the server checks their
  # team).
  type_line 'function T_ready(%o) { %s = T_screenOf(%o.getPosition()); return %o.getDataBlock().category $= "settlers" && %o.teamNumber == 1 && getWord(%s, 0) >= 60 && getWord(%s, 0) <= 620 && getWord(%s, 1) >= 160 && getWord(%s, 1) <= 400; }'
  # The box (40 pixels round the pair) must keep clear of the hall's task
  # button, which floats over the town: a press on it starts no drag.
  type_line 'function T_least(%a, %b) { return %a < %b ? %a : %b; } function T_most(%a, %b) { return %a > %b ? %a : %b; }'
  type_line 'function T_box(%sa, %sb) { return T_least(getWord(%sa, 0), getWord(%sb, 0)) - 40 SPC T_least(getWord(%sa, 1), getWord(%sb, 1)) - 40 SPC T_most(getWord(%sa, 0), getWord(%sb, 0)) + 40 SPC T_most(getWord(%sa, 1), getWord(%sb, 1)) + 40; }'
  type_line 'function T_boxClear(%sa, %sb) { if (!isObject(TownTaskButton) || !TownTaskButton.isVisible()) return 1; %p = TownTaskButton.getPosition(); %e = TownTaskButton.getExtent(); %b = T_box(%sa, %sb); return getWord(%b, 2) < getWord(%p, 0) || getWord(%b, 0) > getWord(%p, 0) + getWord(%e, 0) || getWord(%b, 3) < getWord(%p, 1) || getWord(%b, 1) > getWord(%p, 1) + getWord(%e, 1); }'
  type_line 'function T_pairWith(%i) { %sa = T_screenOf(TownObjects.getObject(%i).getPosition()); for (%k = %i + 1; %k < TownObjects.getCount(); %k++) { %b = TownObjects.getObject(%k); %sb = T_screenOf(%b.getPosition()); %d = VectorDist(%sa SPC 0, %sb SPC 0); if (T_ready(%b) && %d < $T::best && T_boxClear(%sa, %sb)) { $T::best = %d; $T::pair = %sa SPC %sb; } } }'
  type_line 'function T_dragPair() { $T::best = 1e9; $T::pair = ""; for (%i = 0; %i < TownObjects.getCount(); %i++) if (T_ready(TownObjects.getObject(%i))) T_pairWith(%i); return $T::pair; }'
  type_line '$timeScale = 0; echo("T: drag pair " @ T_dragPair());'
  wait_line '^T: drag pair '
  read -r p1x p1y p2x p2y < <(lines | sed -n 's/^T: drag pair //p' | tail -1) || true
  [ -n "${p2y:-}" ] || fail "no two settlers stand on the screen"
  ax=$(((p1x < p2x ? p1x : p2x) - 40)) zx=$(((p1x < p2x ? p2x : p1x) + 40))
  ay=$(((p1y < p2y ? p1y : p2y) - 40)) zy=$(((p1y < p2y ? p2y : p1y) + 40))
  # Where each of the player's settlers stood when the button came up, and
  # what the drag selected.
  type_line 'function T_settlersOnScreen() { %t = ""; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().category $= "settlers" && %o.teamNumber == 1) %t = %t SPC townName(%o) @ ":" @ strreplace(T_screenOf(VectorAdd(%o.getPosition(), "0 0 1")), " ", ":"); } return %t; }'
  type_line 'function T_button(%down) { echo("T: button " @ %down @ " at " @ PlayGui.getMouse2DPos() @ " over the HUD " @ townOverHud() @ " ground " @ townGroundUnderMouse()); }'
  type_line 'function T_dragAfter() { %s = ""; for (%i = 0; %i < getWordCount($Town::selection); %i++) %s = %s SPC townName(getWord($Town::selection, %i)); echo("T: drag from " @ $T::from @ " over" @ $T::over @ " selected" @ %s); }'
  type_line 'package T_drag { function townMouseDown(%down) { T_button(%down); Parent::townMouseDown(%down); } function townDragEnd() { $T::from = $Town::dragFrom; $T::over = T_settlersOnScreen(); Parent::townDragEnd(); T_dragAfter(); } }; activatePackage(T_drag); echo("T: watching the drag");'
  wait_line '^T: watching the drag$'
  ups=$(lines | grep -c '^T: drag from ' || true)
  xdotool mousemove --window "$window" "$ax" "$ay" mousedown 1 mousemove --window "$window" $(((ax + zx) / 2)) $(((ay + zy) / 2)) mousemove --window "$window" "$zx" "$zy" mouseup 1
  wait_line '^T: drag from ' $((ups + 1))
  type_line 'deactivatePackage(T_drag); $timeScale = 1;'
  dragged=$(lines | sed -n 's/^Town: selected \([0-9]*\) settlers$/\1/p' | tail -1)
  [ "$(lines | grep -c '^Town: selected [0-9]* settlers$' || true)" = 1 ] ||
    fail "the drag from $ax $ay to $zx $zy selected no settlers: $(lines | grep -E '^T: (button|drag from) ' | tail -3 | tr '\n' ';')"
  # Inside the box by 20 pixels: selected; outside by 20: not (a settler's
  # box reaches some pixels round its middle).
  read -r -a over < <(lines | sed -n 's/^T: drag from .* over \(.*\) selected.*$/\1/p' | tail -1) || true
  picked=" $(lines | sed -n 's/^T: drag from .* over .* selected\(.*\)$/\1/p' | tail -1) "
  x0=$((ax < zx ? ax : zx)) x1=$((ax < zx ? zx : ax)) y0=$((ay < zy ? ay : zy)) y1=$((ay < zy ? zy : ay))
  inside=0
  for entry in "${over[@]}"; do
    IFS=: read -r name px py <<<"$entry"
    if [ "$px" -ge $((x0 + 20)) ] && [ "$px" -le $((x1 - 20)) ] && [ "$py" -ge $((y0 + 20)) ] && [ "$py" -le $((y1 - 20)) ]; then
      inside=$((inside + 1))
      [[ "$picked" == *" $name "* ]] || fail "$name stood inside the box ($px $py in $x0 $y0 $x1 $y1) and was not selected:$picked"
    elif [ "$px" -lt $((x0 - 20)) ] || [ "$px" -gt $((x1 + 20)) ] || [ "$py" -lt $((y0 - 20)) ] || [ "$py" -gt $((y1 + 20)) ]; then
      [[ "$picked" != *" $name "* ]] || fail "$name stood outside the box ($px $py, the box $x0 $y0 $x1 $y1) and was selected"
    fi
  done
  [ "$inside" -ge 2 ] && [ "$dragged" -ge 2 ] || fail "the drag selected $dragged settlers, $inside stood inside it:${over[*]}"
  declare -A arrivals
  for name in $picked; do arrivals[$name]=$(lines | grep -c "^Town: $name arrived at " || true); done
  xdotool mousemove --window "$window" 300 420 click 3
  wait_line "^Town: move order to [0-9-]+ [0-9-]+ for $dragged\$"
  # Each selected settler has a health bar over it that follows it as it walks.
  type_line 'function T_bar() { %b = TownHealthBars.getObject(0); return %b.getPosition() SPC T_screenOf(%b.target.getPosition()); }'
  # Once the settler has walked a good way and stands (three frames still),
  # its bar and it are read together.
  type_line 'function T_follow(%from) { %now = T_bar(); if (mAbs(getWord(%now, 2) - getWord(%from, 2)) + mAbs(getWord(%now, 3) - getWord(%from, 3)) > 40) T_rest(%from); else schedule(20, 0, T_follow, %from); }'
  # A settler that pauses off the screen (its bar held at the edge) or near
  # its edge (where the bar, above its head, projects several pixels
  # outward of its feet) is not yet read.
  type_line 'function T_onScreen(%now) { %x = getWord(%now, 2); %y = getWord(%now, 3); return %x > 100 && %x < 700 && %y > 100 && %y < 540; }'
  type_line 'function T_rest(%from, %last, %frame) { %now = T_bar(); if (%frame $= "" || getWords(%now, 2, 3) !$= %last || !T_onScreen(%now)) { %last = getWords(%now, 2, 3); %frame = $KVControl::worldFrames; } if ($KVControl::worldFrames > %frame + 2) echo("T: bar moved " @ %from SPC %now); else schedule(20, 0, T_rest, %from, %last, %frame); }'
  type_line 'echo("T: bars " @ TownHealthBars.getCount()); T_follow(T_bar());'
  wait_line "^T: bars $dragged\$"
  wait_line '^T: bar moved '
  read -r bx0 by0 sx0 sy0 bx1 by1 sx1 sy1 < <(lines | sed -n 's/^T: bar moved //p' | tail -1)
  # The bar (24 pixels wide) is centred over its settler where it stopped,
  # some way above its feet; a bar left behind misses by the whole walk.
  abs() { echo $(($1 < 0 ? -$1 : $1)); }
  [ "$(abs $((bx1 + 12 - sx1)))" -le 6 ] && [ "$by1" -lt "$sy1" ] && [ "$by1" -gt $((sy1 - 60)) ] ||
    fail "the bar went from $bx0 $by0 to $bx1 $by1, its settler from $sx0 $sy0 to $sx1 $sy1"
  type_line 'T_shot($KVControl::worldFrames, "walking.png", "walking");'
  wait_line '^T: shot walking$'
  # Each of them arrives at the point.
  read -r ox oy < <(lines | sed -n "s/^Town: move order to \([0-9-]*\) \([0-9-]*\) for $dragged\$/\1 \2/p" | tail -1)
  for name in $picked; do arrived_near "$name" $((arrivals[$name] + 1)); done
  # A house from the build menu: refused at the town hall's edge, placed on
  # clear ground.
  read -r bx by < <(screen_of hall "-247 -256")
  read -r hx hy < <(screen_of clear "-280 -262")
  # The build menu's house button (64 x 64 at 442,456).
  # The pointer at a pixel once the play view has seen it there (the
  # preview follows it).
  type_line 'function T_waitMouse(%x, %y) { if (PlayGui.getMouse2DPos() $= (%x SPC %y)) echo("T: mouse at " @ %x SPC %y); else schedule(20, 0, T_waitMouse, %x, %y); }'
  # The preview's colour: once frames have been drawn with the preview under
  # the pointer and the render pass's verdict (what the play view answers)
  # is the one expected, a shot; its crop round the preview's place on the
  # screen is kept beside it as preview_<tag>.png.
  type_line 'function T_previewShot(%from, %file, %tag, %placeable) { if ($KVControl::worldFrames > %from + 2 && PlayGui.canPlaceObject() == %placeable) { screenShot(%file, "PNG"); echo("T: preview shot " @ %tag SPC T_screenOf(PlayGui.getObject().getPosition())); } else schedule(20, 0, T_previewShot, %from, %file, %tag, %placeable); }'
  preview_shot() {
    local px py
    type_line "T_previewShot(\$KVControl::worldFrames, \"$shots/preview_$1_frame.png\", \"$1\", $2);"
    wait_line "^T: preview shot $1 "
    read -r px py < <(lines | sed -n "s/^T: preview shot $1 //p" | tail -1)
    convert "$shots/preview_$1_frame.png" -crop "${crop_w}x${crop_h}+$((px - crop_w / 2))+$((py - crop_h * 13 / 24))" +repage \
      "$shots/preview_$1.png"
  }
  # The footprint and the house's foot, the point a little below the middle.
  crop_w=128 crop_h=96
  mouse_to() {
    local seen
    seen=$(lines | grep -c "^T: mouse at $1 $2\$" || true)
    xdotool mousemove --window "$window" "$1" "$2"
    type_line "T_waitMouse($1, $2);"
    wait_line "^T: mouse at $1 $2\$" $((seen + 1))
  }
  xdotool mousemove --window "$window" 474 488 click 1
  wait_line '^Town: placing HouseData$'
  mouse_to "$bx" "$by"
  preview_shot blocked 0
  xdotool click --window "$window" 1
  wait_line '^Town: blocked ground for HouseData'
  # The preview follows the pointer to clear ground; a click places the
  # house where it stands.
  xdotool mousemove --window "$window" 474 488 click 1
  wait_line '^Town: placing HouseData$' 2
  mouse_to "$hx" "$hy"
  preview_shot clear 1
  type_line 'echo("T: preview at " @ PlayGui.getObject().getPosition());'
  wait_line '^T: preview at '
  read -r vx vy _ < <(lines | sed -n 's/^T: preview at //p' | tail -1) || true
  xdotool click --window "$window" 1
  wait_line '^Town: placed HouseData '
  floor() { awk -v v="$1" 'BEGIN { f = int(v); if (f > v) f--; printf "%d", f }'; }
  [ "$(lines | sed -n 's/^Town: placed HouseData [0-9]* at //p' | tail -1)" = "$(floor "$vx") $(floor "$vy")" ] ||
    fail "the house was placed at $(lines | sed -n 's/^Town: placed HouseData [0-9]* at //p' | tail -1), its preview stood at $vx $vy"
  wait_line '^Town: Settler[0-9]+ lives in [0-9]+$'
  wait_line '^Town: dialog goal_woodcutter$'
  # Q zooms out a level, so the forest's edge comes into the view; E zooms
  # back in once the woodcutter stands. Each waits until the camera is still.
  type_line 'function T_target() { return ServerConnection.getControlObject().getCameraCmp().GetTargetPos(); }'
  type_line 'function T_zoom() { return ServerConnection.getControlObject().getCameraCmp().getZoomPos(); }'
  type_line 'function T_eye() { return getWords(ServerConnection.getControlObject().getTransform(), 0, 2); }'
  type_line 'function T_still(%from, %eye, %frame) { if (T_zoom() == %from) { schedule(20, 0, T_still, %from); return; } if (%frame $= "" || VectorDist(T_eye(), %eye) > 0.01) { %eye = T_eye(); %frame = $KVControl::worldFrames; } if ($KVControl::worldFrames > %frame + 2) echo("T: zoomed from " @ %from @ " to " @ T_zoom()); else schedule(20, 0, T_still, %from, %eye, %frame); }'
  zoom_key() {
    type_line "T_still(T_zoom()); echo(\"T: watching the zoom $1\");"
    wait_line "^T: watching the zoom $1\$"
    xdotool key --window "$window" "$1"
    wait_line "^T: zoomed from $2 to $3\$"
  }
  zoom_key q 2 3
  # The forest's edge lies at the view's left edge, and where the camera
  # stands after the zoom varies by some tens of pixels: the camera goes
  # over it first, and the clicks wait until it stands still.
  type_line 'function T_settled(%last, %n) { %p = T_eye(); if (%p $= %last && %n >= 5) echo("T: camera settled"); else schedule(50, 0, T_settled, %p, %p $= %last ? %n + 1 : 0); }'
  type_line 'LocalClientConnection.getControlObject().getCameraCmp().moveToPos(-250, -300, false); T_settled("", 0);'
  wait_line '^T: camera settled$'
  # A woodcutter from the build menu (its button at 512,456): its two workers
  # fell trees and carry the wood to the storehouse; the HUD's count rises.
  read -r wx wy < <(screen_of woodcutter "-250 -310")
  xdotool mousemove --window "$window" 544 488 click 1
  wait_line '^Town: placing WoodcutterData$'
  xdotool mousemove --window "$window" "$wx" "$wy" sleep 0.2 click 1
  wait_line '^Town: placed WoodcutterData '
  zoom_key e 3 2
  type_line 'function T_hudWood() { return TownHudStock.getResource().GetResource(2).getCount(); }'
  type_line 'function T_woodRose(%from) { if (T_hudWood() > %from) echo("T: hud wood from " @ %from @ " to " @ T_hudWood()); else schedule(20, 0, T_woodRose, %from); }'
  type_line 'T_woodRose(townCount("wood"));'
  wait_line '^Town: Settler[0-9]+ works at [0-9]+$' 2
  wait_line '^Town: wood [0-9]+$'
  wait_line '^T: hud wood from '
  # A click on the minimap (128 x 128 at 660,12) moves the camera there: the
  # next shot shows the other place.
  type_line 'function T_moved(%from, %frame) { %p = T_target(); if (VectorDist(%p, %from) <= 30) %frame = $KVControl::worldFrames; if (%frame !$= "" && $KVControl::worldFrames > %frame + 2) echo("T: camera moved to " @ %p); else schedule(20, 0, T_moved, %from, %frame); }'
  type_line 'T_moved(T_target()); echo("T: watching the camera");'
  wait_line '^T: watching the camera$'
  xdotool mousemove --window "$window" 690 120 click 1
  wait_line '^T: camera moved to '
  type_line 'screenShot(filePath($Demo::prefsFile) @ "/minimap.png", "PNG"); echo("T: shot shot3");'
  wait_line '^T: shot shot3$'
  xdotool key --window "$window" Escape
  wait_line '^Town: menu$'
  type_line 'T_shot($KVControl::worldFrames, "menu.png", "shot2");'
  wait_line '^T: shot shot2$'
  # Save town: the second button of the box at 280,150, then Slot 1, the
  # first of the slot box at 250,170. The menu does not stop the town, so
  # its state is taken in the save's own call.
  type_line 'package T_save { function townSave(%slot, %toFile) { %ok = Parent::townSave(%slot, %toFile); echo("T: state " @ townState()); return %ok; } }; activatePackage(T_save); echo("T: saves watched");'
  wait_line '^T: saves watched$'
  xdotool mousemove --window "$window" 400 295 click 1
  wait_line '^Town: slots for save$'
  xdotool mousemove --window "$window" 400 246 click 1
  wait_line '^Town: saved to slot 0$'
  wait_line '^T: state '
  saved=$(lines | sed -n 's/^T: state //p' | tail -1)
  stop_game
  check_errors
  recorded=$(find "$work/data" -path '*Slot 0/town.sav' | head -1)
  [ -n "$recorded" ] || fail "no saved town under $work/data"
  cp "$recorded" "$work/recorded.sav"
  cp "$journal" "$work/recorded.jrn"
  # Start again: Load town from the menu.
  mv "$out" "$work/first.txt"
  start_game libGL.so.1
  wait_line '^Demo: main menu$'
  window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  xdotool mousemove --window "$window" 400 380 click 1
  check_loaded_state
  type_line "$shot_function"
  type_line 'T_shot($KVControl::worldFrames, "loaded.png", "loaded");'
  wait_line '^T: shot loaded$'
  # The camera: the A key pans it, the Left key turns it.
  type_line 'function T_target() { return ServerConnection.getControlObject().getCameraCmp().GetTargetPos(); }'
  type_line 'function T_panned(%from) { if (VectorDist(T_target(), %from) > 10) echo("T: panned"); else schedule(20, 0, T_panned, %from); }'
  type_line 'T_panned(T_target()); echo("T: watching the pan");'
  wait_line '^T: watching the pan$'
  xdotool keydown --window "$window" a
  wait_line '^T: panned$'
  xdotool keyup --window "$window" a
  type_line 'function T_facing() { %f = MatrixMulVector(ServerConnection.getControlObject().getTransform(), "0 1 0"); return VectorNormalize(getWord(%f, 0) SPC getWord(%f, 1) SPC 0); }'
  type_line 'function T_turned(%from) { if (VectorDist(T_facing(), %from) > 0.35) echo("T: turned"); else schedule(20, 0, T_turned, %from); }'
  type_line 'T_turned(T_facing()); echo("T: watching the turn");'
  wait_line '^T: watching the turn$'
  xdotool keydown --window "$window" Left
  wait_line '^T: turned$'
  xdotool keyup --window "$window" Left
  stop_game
  check_errors
  # The pixels of an image in a blocked cell's colour (red over grass: red
  # well over green well over blue, little blue; a settler's browns have
  # more blue or less red) and in a clear cell's (green over grass: far more
  # green than grass has).
  cell_colours() {
    convert "$1" -fx 'r - g > 0.15 && g - b > 0.2 && b < 0.18 ? 1 : 0' -format '%[fx:int(w * h * mean + 0.5)] ' info:
    convert "$1" -fx 'g - r > 0.4 && g - b > 0.45 ? 1 : 0' -format '%[fx:int(w * h * mean + 0.5)]\n' info:
  }
  for name in town walking minimap menu loaded; do like_image "$shots/$name.png" "$images/$name.png"; done
  # The first session's journal, played back without a display, saves the
  # same town byte for byte, takes the same shots on the way and prints no
  # error.
  play_journal "$exe" "$work/recorded.jrn" "$work/recorded.sav" "$work/play"
  for name in town walking minimap menu; do like_image "$work/play/data/$(basename "$exe")/$name.png" "$shots/$name.png"; done
  check_errors
  # The preview's cells: on clear ground green, none red; at the hall's
  # edge, which the town's ground rule refuses, red (blended into the
  # grass: brown), none green.
  read -r clear_red clear_green < <(cell_colours "$shots/preview_clear.png")
  read -r blocked_red _ < <(cell_colours "$shots/preview_blocked.png")
  # Green in the footprint's middle only: a selected settler's ring and bar
  # at the crop's edge are green too.
  convert "$shots/preview_blocked.png" -crop 80x60+24+18 +repage "$work/preview_blocked_middle.png"
  read -r _ blocked_green < <(cell_colours "$work/preview_blocked_middle.png")
  echo "T: preview cells: clear $clear_red red $clear_green green, blocked $blocked_red red $blocked_green green"
  [ "$clear_green" -ge 400 ] && [ "$clear_red" -le 20 ] ||
    fail "the preview on clear ground shows $clear_green green and $clear_red red pixels"
  # Some cells lie in the hall's sun shadow and a settler may stand on
  # them: 40 red pixels still tell them from clear ground's 20 at most.
  # A selected settler's health bar over the footprint is about 50 green
  # pixels; green cells there would be a thousand, as on clear ground.
  [ "$blocked_red" -ge 40 ] && [ "$blocked_green" -le 100 ] ||
    fail "the preview at the hall's edge shows $blocked_red red and $blocked_green green pixels"
  # The crops: at most a fifth of their pixels may differ by more than 10%
  # of the range, as the settlers stroll through them with their rings (two
  # of them, where they stood and where they stand, about 600 pixels) and
  # the camera's height after its moves varies by a few pixels (a grid row
  # about 600 more), and the preview at the hall's edge lands a unit of ground
  # either side of where the stored one stood (-247 or -248: the hall behind
  # it about 1,100 more); the cell counts above tell the colours.
  for tag in clear blocked; do like_image "$shots/preview_$tag.png" "$images/preview_$tag.png" 5; done
  ;;
saveRoundTrip)
  export SDL_VIDEODRIVER=offscreen
  start_game libEGL.so.1
  wait_line '^Demo: main menu$'
  type_line 'MainMenuGui::onNewTown();'
  wait_line '^Town: ready$'
  type_line 'townPlace(HouseData, "-226 -216", true);'
  wait_line '^Town: Settler[0-9]+ lives in [0-9]+$'
  type_line 'townPlace(WoodcutterData, "-250 -310", true);'
  wait_line '^Town: Settler[0-9]+ works at [0-9]+$' 2
  define_components
  # Values only the character components hold, so the loaded ones must come from the file.
  type_line 'function T_mark() { %c = KVGQueryInterface(Settler1.getId(), $CID_CHARACTER); %c.setHunger(0.375); }'
  # Once the bandits are in the town (past the fire), in the same event: back
  # to time scale 1, an order for the bandits (the server commands only the
  # player's team: refused there), and the save through the menu's button,
  # while the attack still has its bandits however slow the machine.
  type_line 'function T_watch() { if ($Town::elapsed >= 200 && $Town::bandits !$= "") { $timeScale = 1; echo("T: attacked"); %g = ""; for (%i = 0; %i < getWordCount($Town::bandits); %i++) %g = trim(%g SPC townGhostOf(getWord($Town::bandits, %i))); townOrderMove(%g, "-250 -250 0"); T_mark(); townMenuOpen(); TownMenuSave.performClick(); TownSlot0.performClick(); echo("T: components " @ T_components()); echo("T: state " @ townState()); } else schedule(100, 0, T_watch); }'
  # The clock speeds up only once the watch runs: typed lines take frames,
  # and a slow build would otherwise see the whole attack come and go first.
  type_line '$timeScale = 16; T_watch();'
  wait_line '^T: attacked$'
  wait_line '^Town: order refused$'
  has_line '^CmdDispatcher: connection [0-9]+ (may not command [0-9]+ of the [0-9]+ objects of its order; they are dropped|commands none of the objects of its order; refused)$' ||
    fail "the bandits' order was not refused by the server"
  wait_line '^Town: saved to slot 0$'
  wait_line '^T: state '
  saved=$(lines | sed -n 's/^T: state //p' | tail -1)
  stop_game
  check_errors
  mv "$out" "$work/first.txt"
  slots=$(dirname "$(find "$work/data" -path '*Slot 0/town.sav' | head -1)")
  [ -f "$slots/town.sav" ] || fail "no saved town under $work/data"
  cp "$slots/town.sav" "$work/saved.sav"
  start_game libEGL.so.1
  wait_line '^Demo: main menu$'
  type_line 'MainMenuLoadTown.performClick();'
  check_loaded_state
  define_components
  type_line 'if (townLoad(0, true)) { echo("T: loaded components " @ T_components()); townSave(1); }'
  wait_line '^Town: saved to slot 1$'
  # One object a line, by save id.
  at_save=$(tr '\r' '\n' <"$work/first.txt" | sed -n 's/^T: components //p' | tail -1 | tr '|' '\n' | sort -n)
  at_load=$(lines | sed -n 's/^T: loaded components //p' | tail -1 | tr '|' '\n' | sort -n)
  [ -n "$at_save" ] && [ "$at_save" = "$at_load" ] ||
    fail "objects at the save and loaded differ: $(diff <(echo "$at_save") <(echo "$at_load") | head -20)"
  lines | grep '^T: loaded components .*hunger 0.375 .* ai ' >/dev/null || fail "the loaded settlers have no character or AI components"
  lines | grep -E '^T: loaded components .*\|attack [0-9]+ [0-9]+ camp ' >/dev/null || fail "the loaded town has no bandit attack with its bandits"
  resaved="${slots%/*}/Slot 1/town.sav"
  if ! cmp "$work/saved.sav" "$resaved"; then
    cmp -l "$work/saved.sav" "$resaved" | head -20
    fail "the town saved again after a load differs from the saved town"
  fi
  # Runs on: the settlers keep their homes and work, the kinds stay.
  type_line 'townTick(); $timeScale = 16;'
  type_line 'function T_on(%until) { if ($Town::elapsed >= %until) { $timeScale = 1; echo("T: ran on " @ townState()); } else schedule(100, 0, T_on, %until); }'
  type_line 'T_on($Town::elapsed + 30);'
  wait_line '^T: ran on '
  ran=$(lines | sed -n 's/^T: ran on //p' | tail -1)
  # The woodcutters and stonecutters may use up a tree or a rock meanwhile
  # (a slow run's frames step the raised clock far past the 30 s): those
  # counts only fall, every other kind stays as saved.
  built() { echo "${1#* * * }" | tr ' ' '\n' | grep -Ev '^(Pine|Oak|Rock)Data=' | tr '\n' ' '; }
  [ "$(built "$ran")" = "$(built "$saved")" ] || fail "ran on [$ran], saved [$saved]"
  for kind in Pine Oak Rock; do
    now=$(echo "$ran" | sed -n "s/.*${kind}Data=\([0-9]*\).*/\1/p"); was=$(echo "$saved" | sed -n "s/.*${kind}Data=\([0-9]*\).*/\1/p")
    [ -n "$now" ] && [ -n "$was" ] && [ "$now" -le "$was" ] || fail "ran on with $now of ${kind}Data, saved with $was"
  done
  # A town in the earlier layout (the game's sections first) and a cut-off
  # one are refused, and the running town stays as it was (put back from the
  # copy the load kept aside).
  type_line 'function T_oldTown(%f) { townMakeSlotFolder(%f); kvgStartSaveGame(%f); kvgSaveGame(); kvgSaveString("town"); kvgSaveInt(2); return kvgStopSaveGame(); }'
  type_line '$timeScale = 0; echo("T: old " @ T_oldTown(townSlotFile(2)));'
  wait_line '^T: old 1$'
  head -c 5000 "$resaved" >"${slots%/*}/Slot 3/town.sav" 2>/dev/null || { mkdir -p "${slots%/*}/Slot 3"; head -c 5000 "$resaved" >"${slots%/*}/Slot 3/town.sav"; }
  type_line 'echo("T: before " @ townState() @ T_components()); %a = townLoad(2); %b = townLoad(3); echo("T: refused " @ %a @ %b @ " " @ townState() @ T_components());'
  wait_line '^T: refused '
  has_line 'Slot 2/town.sav holds no town of this version' || fail "the old town was not refused with its reason"
  has_line 'Slot 3/town.sav is cut off or damaged; nothing of it was loaded' || fail "the cut-off town was not refused"
  # The town a broken load puts back lists its objects in the order it loads them.
  [ "$(lines | sed -n 's/^T: before //p' | tail -1 | tr '|' '\n' | sort)" = \
    "$(lines | sed -n 's/^T: refused 00 //p' | tail -1 | tr '|' '\n' | sort)" ] ||
    fail "a refused load changed the town"
  stop_game
  check_errors
  ;;
runOn)
  # From a frame before the save or the load on, every frame is 96 ms of
  # game time (three server ticks) however fast the machine keeps up, and a
  # console line runs at a frame's start: both runs take the same steps from
  # there. At the save the unbroken run starts the town's tick afresh as a
  # load does, and both seed the generators alike; the town's tick makes
  # the last save.
  export SDL_VIDEODRIVER=offscreen
  run_on_script() {
    define_components
    type_line 'function T_seed() { kvgSeedRandom(7); }'
    type_line 'package T_runOn { function townTick() { Parent::townTick(); if ($T::endAt !$= "" && $Town::elapsed >= $T::endAt) { $T::endAt = ""; townSave($T::endSlot); echo("T: ran on to " @ $Town::elapsed); echo("T: lasting " @ townState() @ T_lasting()); } } }; activatePackage(T_runOn);'
    type_line 'MainMenuGui::onNewTown();'
    wait_line '^Town: ready$'
  }
  fixed_steps() {
    type_line '$timeAdvance = 96; echo("T: fixed steps");'
    wait_line '^T: fixed steps$'
  }
  start_game libEGL.so.1
  wait_line '^Demo: main menu$'
  run_on_script
  type_line 'townPlace(HouseData, "-226 -216", true);'
  wait_line '^Town: Settler[0-9]+ lives in [0-9]+$'
  type_line 'townPlace(WoodcutterData, "-250 -310", true);'
  wait_line '^Town: Settler[0-9]+ works at [0-9]+$' 2
  fixed_steps
  type_line 'townSave(0); cancel($Town::tickEvent); townTick(); T_seed(); $T::endAt = mFloatLength($Town::elapsed + 60, 3); $T::endSlot = 1; echo("T: run on to " @ $T::endAt);'
  wait_line '^T: run on to '
  end=$(lines | sed -n 's/^T: run on to //p' | tail -1)
  wait_line '^T: ran on to '
  stop_game
  check_errors
  mv "$out" "$work/first.txt"
  slots=$(dirname "$(dirname "$(find "$work/data" -path '*Slot 0/town.sav' | head -1)")")
  [ -f "$slots/Slot 1/town.sav" ] || fail "the unbroken run saved nothing"
  # A fresh process loads the first save into its town and runs on as long.
  start_game libEGL.so.1
  wait_line '^Demo: main menu$'
  run_on_script
  fixed_steps
  type_line "townLoad(0); T_seed(); \$T::endAt = $end; \$T::endSlot = 2;"
  wait_line '^Town: loaded slot 0 '
  wait_line '^T: ran on to '
  stop_game
  check_errors
  ran=$(tr '\r' '\n' <"$work/first.txt" | sed -n 's/^T: ran on to //p' | tail -1)
  [ "$(lines | sed -n 's/^T: ran on to //p' | tail -1)" = "$ran" ] || fail "the runs ended at different times"
  # Compared field by field rather than the saved games byte for byte: the
  # town's record keeps where an object stands as text (four places), and
  # the timers other than the named ones start afresh on a load, so where
  # the settlers wander and when a production cycle ends may part. What a
  # town is made of must not: every object's kind, health, home and work,
  # levels and hunger, each building's people and fire, the bandit attack,
  # the goals and the kinds; the stocks within one production cycle.
  unbroken=$(tr '\r' '\n' <"$work/first.txt" | sed -n 's/^T: lasting //p' | tail -1 | tr '|' '\n')
  loaded=$(lines | sed -n 's/^T: lasting //p' | tail -1 | tr '|' '\n')
  [ -n "$unbroken" ] && [ "$(echo "$unbroken" | tail -n +2 | sort -n)" = "$(echo "$loaded" | tail -n +2 | sort -n)" ] ||
    fail "the loaded town ran on to other objects: $(diff <(echo "$unbroken" | sort -n) <(echo "$loaded" | sort -n) | head -20)"
  read -r woodA stoneA restA <<<"$(echo "$unbroken" | head -1)"
  read -r woodB stoneB restB <<<"$(echo "$loaded" | head -1)"
  [ "$restA" = "$restB" ] || fail "the loaded town ran on to [$restB], the unbroken one to [$restA]"
  woodA=${woodA#wood=}; woodB=${woodB#wood=}; stoneA=${stoneA#stone=}; stoneB=${stoneB#stone=}
  gap() { echo $(($1 < $2 ? $2 - $1 : $1 - $2)); }
  # One cycle: the woodcutter's two workers bring 10 wood, the stonecutter's 8 stone.
  [ "$(gap "$woodA" "$woodB")" -le 10 ] && [ "$(gap "$stoneA" "$stoneB")" -le 8 ] ||
    fail "stocks: wood $woodB and stone $stoneB loaded, $woodA and $stoneA unbroken"
  ;;
editorSave)
  export SDL_VIDEODRIVER=offscreen
  shipped=$(dirname "$exe")/missions/town.mis
  sum=$(md5sum <"$shipped")
  # Mission objects: everything in TownObjects but the people.
  define_count='function T_count() { %n = 0; %h = 0; %k = ""; for (%i = 0; %i < TownObjects.getCount(); %i++) { %d = TownObjects.getObject(%i).getDataBlock().getName(); if (%d !$= "SettlerData" && %d !$= "BanditData") { %n++; %c[%d]++; if (%c[%d] == 1) %k = %k SPC %d; } if (%d $= "HouseData") %h++; } for (%j = 1; %j < getWordCount(%k); %j++) { %w = getWord(%k, %j); %n = %n SPC %w @ ":" @ %c[%w]; } return %n; }'
  start_game libEGL.so.1
  wait_line '^Demo: main menu$'
  type_line 'MainMenuGui::onNewTown();'
  wait_line '^Town: ready$'
  type_line "$define_count"
  type_line 'EWorldEditor.selectObject(House1); House1.setTransform("-290 -200 0 0 0 1 0"); EWorldEditor.dropType = "toGround"; EWorldEditor.dropSelection(); worldEditorCreate(HouseData); echo("T: before " @ T_count() @ " at " @ House1.getPosition()); worldEditorSave();'
  wait_line '^World editor: saved '
  before=$(lines | sed -n 's/^T: before //p')
  stop_game
  check_errors
  [ "$(md5sum <"$shipped")" = "$sum" ] || fail "the shipped mission changed"
  copy=$work/data/$(basename "$exe")/missions/town.mis
  [ -f "$copy" ] || fail "no user copy at $copy"
  [ "$(grep -c '"SettlerData"' "$copy")" = 12 ] || fail "the saved mission does not hold the town's 12 settlers"
  start_game libEGL.so.1
  wait_line '^Demo: main menu$'
  type_line 'MainMenuGui::onNewTown();'
  wait_line '^World editor: loading the edited town '
  wait_line '^Town: ready$'
  type_line "$define_count"
  type_line 'function T_people() { %n = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) if (TownObjects.getObject(%i).getDataBlock().getName() $= "SettlerData") %n++; return %n; }' 
  type_line 'echo("T: after " @ T_count() @ " at " @ House1.getPosition()); echo("T: people " @ T_people()); worldEditorShippedTown();'
  wait_line '^World editor: back to the shipped town$'
  after=$(lines | sed -n 's/^T: after //p')
  [ "$(lines | sed -n 's/^T: people //p')" = 12 ] || fail "the edited town starts without its 12 settlers"
  [ "${before% at *}" = "${after% at *}" ] || fail "saved [$before], loaded [$after]"
  case $after in *" at -290 -200 "*) ;; *) fail "House1 is not where it was put: $after" ;; esac
  stop_game
  [ ! -f "$copy" ] || fail "the user copy is still there"
  start_game libEGL.so.1
  wait_line '^Demo: main menu$'
  type_line 'MainMenuGui::onNewTown();'
  wait_line '^Town: ready$'
  type_line 'echo("T: shipped " @ House1.getPosition());'
  wait_line '^T: shipped -282 -228 '
  stop_game
  check_errors
  ;;
editorXvfb)
  export SDL_VIDEODRIVER=x11
  start_game libGL.so.1
  wait_line '^Demo: main menu$'
  window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  xdotool mousemove --window "$window" 400 320 click 1
  wait_line '^Town: ready$'
  type_line '$timeScale = 0;'
  xdotool key --window "$window" F11
  wait_line '^World editor: open$'
  # The editor view looks through the control object's camera with a field
  # of view of 90 degrees over its 800 pixels; it starts below the menu bar
  # (20 pixels), so its middle row is 310.
  type_line 'function T_screenOf(%p) { %t = ServerConnection.getControlObject().getTransform(); %d = VectorSub(%p, getWords(%t, 0, 2)); %x = VectorDot(%d, MatrixMulVector(%t, "1 0 0")); %y = VectorDot(%d, MatrixMulVector(%t, "0 1 0")); %z = VectorDot(%d, MatrixMulVector(%t, "0 0 1")); return mFloor(400 + 400 * %x / %y) SPC mFloor(310 - 400 * %z / %y); }'
  type_line 'function T_at(%o) { %b = %o.getWorldBox(); return VectorScale(VectorAdd(getWords(%b, 0, 2), getWords(%b, 3, 5)), 0.5); }'
  type_line '$T::start = House1.getPosition(); echo("T: house at " @ T_screenOf(T_at(House1)));'
  wait_line '^T: house at '
  read -r hx hy < <(lines | sed -n 's/^T: house at //p' | tail -1)
  xdotool mousemove --window "$window" "$hx" "$hy" sleep 0.2 click 1
  wait_line '^World editor: select House1$'
  # The editor's creator panel, cut from the frame (its buttons and their
  # names), against the stored crop.
  type_line 'screenShot(filePath($Demo::prefsFile) @ "/editor.png", "PNG"); echo("T: shot");'
  wait_line '^T: shot$'
  convert "$shots/editor.png" -crop 116x298+680+40 +repage "$shots/editor_creator.png"
  like_image "$shots/editor_creator.png" "$images/editor_creator.png"
  # Drag the selected house 60 pixels to the right.
  xdotool mousemove --window "$window" "$hx" "$hy" sleep 0.2 mousedown 1
  for step in 10 20 30 40 50 60; do xdotool mousemove --window "$window" $((hx + step)) "$hy" sleep 0.05; done
  xdotool mouseup 1
  wait_line '^World editor: moved House1 to '
  type_line 'echo("T: moved " @ (VectorDist(House1.getPosition(), $T::start) > 1) SPC House1.getPosition());'
  wait_line '^T: moved '
  read -r moved mx my _ < <(lines | sed -n 's/^T: moved //p' | tail -1)
  [ "$moved" = 1 ] || fail "the drag did not move House1"
  xdotool key --window "$window" ctrl+z
  type_line 'echo("T: undone " @ (VectorDist(House1.getPosition(), $T::start) < 0.01));'
  wait_line '^T: undone '
  has_line '^T: undone 1$' || fail "Ctrl+Z did not put House1 back"
  xdotool key --window "$window" ctrl+y
  type_line 'echo("T: redone " @ House1.getPosition());'
  wait_line '^T: redone '
  has_line "^T: redone $mx $my " || fail "Ctrl+Y did not move House1 again"
  # A tree on the screen, away from the houses: selected, then turned.
  type_line 'function T_tree() { for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() !$= "PineData") continue; %s = T_screenOf(T_at(%o)); if (getWord(%s, 0) > 80 && getWord(%s, 0) < 600 && getWord(%s, 1) > 150 && getWord(%s, 1) < 420) return %o.getId() SPC %s; } return ""; }'
  type_line 'echo("T: tree " @ T_tree());'
  wait_line '^T: tree '
  read -r tree tx ty < <(lines | sed -n 's/^T: tree //p' | tail -1) || true
  [ -n "${tx:-}" ] || fail "no tree on the screen"
  xdotool mousemove --window "$window" "$tx" "$ty" sleep 0.2 click 1
  type_line "echo(\"T: tree selected \" @ (EWorldEditor.getSelectedObject(0) == $tree) SPC getWords($tree.getTransform(), 3, 6));"
  wait_line '^T: tree selected '
  has_line '^T: tree selected 1 ' || fail "a click on the tree did not select it"
  turned_from=$(lines | sed -n 's/^T: tree selected 1 //p' | tail -1)
  xdotool keydown alt mousedown 1
  for step in 10 20 30 40; do xdotool mousemove --window "$window" $((tx + step)) "$ty" sleep 0.05; done
  xdotool mouseup 1 keyup alt
  type_line "echo(\"T: tree turned \" @ getWords($tree.getTransform(), 3, 6) @ \" at \" @ getWords($tree.getPosition(), 0, 1));"
  wait_line '^T: tree turned '
  turned=$(lines | sed -n 's/^T: tree turned \(.*\) at .*$/\1/p' | tail -1)
  treeAt=$(lines | sed -n 's/^T: tree turned .* at //p' | tail -1)
  [ "$turned" != "$turned_from" ] || fail "Alt and a drag did not turn the tree ($turned)"
  type_line "echo(\"T: creator at \" @ WorldEditorCreateHouseData.getGlobalPosition() SPC WorldEditorCreateHouseData.getExtent());"
  wait_line '^T: creator at '
  read -r cx cy cw ch < <(lines | sed -n 's/^T: creator at //p' | tail -1)
  xdotool mousemove --window "$window" $((cx + cw / 2)) $((cy + ch / 2)) sleep 0.2 click 1
  wait_line '^World editor: placing HouseData$'
  # The new house follows the pointer over the ground; a click sets it down
  # at the ground point under the pointer.
  for step in 0 1 2 3 4; do xdotool mousemove --window "$window" $((200 + step * 10)) $((380 + step * 5)) sleep 0.05; done
  xdotool click 1
  wait_line '^World editor: created HouseData at '
  read -r nx ny nz < <(lines | sed -n 's/^World editor: created HouseData at //p' | tail -1)
  type_line "echo(\"T: new house on the screen \" @ T_screenOf(\"$nx $ny $nz\"));"
  wait_line '^T: new house on the screen '
  read -r sx sy < <(lines | sed -n 's/^T: new house on the screen //p' | tail -1)
  [ $((sx - 240)) -ge -3 ] && [ $((sx - 240)) -le 3 ] && [ $((sy - 400)) -ge -3 ] && [ $((sy - 400)) -le 3 ] ||
    fail "the new house stands at $sx $sy on the screen, set down at 240 400"
  xdotool key --window "$window" ctrl+s
  wait_line '^World editor: saved '
  stop_game
  check_errors
  start_game libGL.so.1
  wait_line '^Demo: main menu$'
  window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  xdotool mousemove --window "$window" 400 320 click 1
  wait_line '^World editor: loading the edited town '
  wait_line '^Town: ready$'
  # The tree that stands where the turned one stood has its turn.
  type_line 'function T_turnedTree(%at, %turn) { for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); %p = %o.getPosition(); if (%o.getDataBlock().getName() $= "PineData" && VectorDist(getWords(%p, 0, 1) SPC 0, %at SPC 0) < 0.01) return VectorDist(getWords(%o.getTransform(), 3, 5), getWords(%turn, 0, 2)) < 0.01; } return 0; }'
  type_line 'echo("T: again " @ House1.getPosition());'
  wait_line '^T: again '
  again=$(lines | sed -n 's/^T: again //p' | tail -1)
  [ "$(echo "$again" | cut -d' ' -f1-2)" = "$mx $my" ] || fail "House1 is at $again, dragged to $mx $my"
  type_line "%n = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) if (TownObjects.getObject(%i).getDataBlock().getName() \$= \"HouseData\") %n++; echo(\"T: houses \" @ %n SPC T_turnedTree(\"$treeAt\", \"$turned\"));"
  wait_line '^T: houses '
  has_line '^T: houses 3 1$' || fail "after the restart: $(lines | grep '^T: houses ' | tail -1) (three houses and the turned tree wanted)"
  stop_game
  check_errors
  ;;
callbacks)
  export SDL_VIDEODRIVER=offscreen
  # name|the callback, which says it ran and deletes|what sets it off
  rows=(
    'bandits|function KVBanditAttack::onBanditAttack(%this) { echo("T: callback"); %this.delete(); }|$Town::banditTime = 0;'
    'fire|function BuildingServer::onCatchFire(%this) { echo("T: callback"); %this.GetObject().delete(); }|townStartFire();'
    'train|function AudioStopTrainIdle(%train) { echo("T: callback"); KVGGetMainCar(0).delete(); return false; }|$Town::trainAt = "";'
    'tenant|function BuildingServer::onAddTenant(%this) { echo("T: callback"); %this.GetTenant(%this.GetTenantCount() - 1).delete(); }|T_placeHouse();'
    'listener|function TaskListener::HandleTaskDlgMsg(%this, %data, %obj) { echo("T: callback"); %this.delete(); }|townSendGoalDialog(); townSendGoalDialog();'
    'team|function BuildingServer::OnRemoveFromTeam(%this) { echo("T: callback"); %this.GetObject().delete(); }|townNearest(HouseData, "-226 -216").SetTeam(2);'
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r name callback trigger <<<"$row"
    # CALLBACK_ROWS="fire train" runs only those rows.
    [ -z "${CALLBACK_ROWS:-}" ] || [[ " $CALLBACK_ROWS " == *" $name "* ]] || continue
    : >"$out"
    start_game libEGL.so.1
    wait_line '^Demo: main menu$'
    type_line 'MainMenuGui::onNewTown();'
    wait_line '^Town: ready$'
    type_line "$callback"
    # A house where the offscreen case puts one, made as townPlace makes it
    # (without its ground check: only the tenant matters here).
    type_line 'function T_placeHouse() { %b = new KVGameObj() { dataBlock = HouseData; health = HouseData.healthMax; position = "-226 -216" SPC getTerrainHeight("-226 -216"); teamNumber = 1; placeFootprint = true; }; TownObjects.add(%b); townReadyObject(%b); townAssign(); }'
    type_line 'function T_after(%until) { if ($Town::elapsed >= %until) { $timeScale = 1; echo("T: still running"); } else schedule(100, 0, T_after, %until); }'
    type_line "\$timeScale = 16; $trigger"
    wait_line '^T: callback$'
    type_line 'T_after($Town::elapsed + 30);'
    wait_line '^T: still running$'
    stop_game
    echo "callbacks $name: ok"
  done
  ;;
userFiles)
  export SDL_VIDEODRIVER=offscreen
  user=$work/data/$(basename "$exe")
  outside=$work/outside
  mkdir -p "$outside/lightdir"
  # A kill at varied points of the two editors' saves, done in a loop.
  for rounds in 1 4 9; do
    start_game libEGL.so.1
    wait_line '^Demo: main menu$'
    type_line 'MainMenuGui::onNewTown();'
    wait_line '^Town: ready$'
    type_line 'function T_save() { $T::r++; echo("T: round " @ $T::r SPC worldEditorSave()); terrainEditorSave(); schedule(1, 0, T_save); } T_save();'
    wait_line "^T: round $rounds 1\$"
    # timeout leads its own process group: the game goes with it, and the
    # next start waits until the killed game has let go of its folder's lock
    # (its first thread may be gone while the others still hold the files).
    kill -9 -- -"$pid"; wait "$pid" || true; exec 3>&-
    timeout 600 flock "$user/ZadaruTest" true || fail "the killed game kept its folder's lock"
    pid=""
  done
  grep -q -- '--- OBJECT WRITE END ---' "$user/missions/town.mis" || fail "the saved mission is cut"
  [ "$(stat -c %s "$user/terrain/town.ter")" = "$(stat -c %s terrain/town.ter)" ] || fail "the saved terrain is cut"
  start_game libEGL.so.1
  wait_line '^Demo: main menu$'
  type_line 'MainMenuGui::onNewTown();'
  wait_line '^Town: ready$'
  # The mission names the user terrain by the town's rule or, when the kill
  # came before that rule was written back, by its path.
  type_line 'echo("T: ground " @ townHasTerrain() SPC Terrain.terrainFile);'
  wait_line "^T: ground 1 .*data/$(basename "$exe")/terrain/town.ter\$"
  has_line '^World editor: loading the edited town ' || fail "the edited town was not loaded"
  ! has_line 'set aside' || fail "a whole copy was set aside"
  stop_game

  # Damaged copies, and links at the temporary names and the lighting folder.
  : >"$user/missions/town.mis"
  head -c 1000 terrain/town.ter >"$user/terrain/town.ter"
  mkdir -p "$user/client/ui"
  printf 'new GuiControl(MainMenuGui) { profile = "GuiDefaultProfile"; };\n' >"$user/client/ui/mainMenu.gui"
  for f in mission gui prefs save; do echo outside >"$outside/$f.txt"; done
  # (A kill above may have left a plain temporary file: the link takes its place.)
  ln -sfn "$outside/mission.txt" "$user/missions/town.mis.tmp"
  ln -sfn "$outside/gui.txt" "$user/client/ui/mainMenu.gui.tmp"
  ln -sfn "$outside/prefs.txt" "$prefs.tmp"
  rm -rf "$user/lighting"; ln -s "$outside/lightdir" "$user/lighting"
  echo XXXXforeign >"$outside/lightdir/notes_1234abcd.ml"
  start_game libEGL.so.1
  wait_line "^Editors: the user copy $user/client/ui/mainMenu.gui makes no MainMenuNewTown; it is set aside as $user/client/ui/mainMenu.gui.damaged and the shipped file is used\$"
  wait_line '^Demo: main menu$'
  type_line 'echo("T: menu " @ isObject(MainMenuNewTown) SPC isObject(MainMenuEditors)); MainMenuGui::onNewTown();'
  wait_line '^T: menu 1 1$'
  wait_line "^Editors: the user copy $user/missions/town.mis made no town; it is set aside as "
  wait_line "^Editors: the user copy $user/terrain/town.ter gives no terrain; it is set aside as "
  wait_line '^Town: ready$'
  type_line 'echo("T: ground " @ townHasTerrain()); echo("T: saves " @ worldEditorSave() SPC MainMenuGui.save(editorUserCopy("client/ui/mainMenu.gui")) SPC townSave(0));'
  wait_line '^T: ground 1$'
  wait_line '^T: saves 0 0 1$'
  has_line "town.mis.tmp' is a link or not a plain file" || fail "no line for the mission's linked temporary name"
  has_line "mainMenu.gui.tmp' is a link or not a plain file" || fail "no line for the menu's linked temporary name"
  has_line "Lighting: '$user/lighting/town_[0-9a-f]*.ml' is outside the game and user data folders; the cache is not written" ||
    fail "no line for the linked lighting folder"
  save=$(find "$user" -name town.sav | head -1)
  [ -n "$save" ] || fail "no saved town"
  ln -sfn "$outside/save.txt" "$save.tmp"
  type_line 'echo("T: again " @ townSave(0));'
  wait_line '^T: again 0$'
  has_line "town.sav.tmp is a link or not a plain file" || fail "no line for the saved town's linked temporary name"
  # Back to the shipped town, then New town in this process.
  rm "$user/missions/town.mis.tmp"
  type_line 'echo("T: saved " @ worldEditorSave()); editorsBackToShipped(); townMenuLeave();'
  wait_line '^T: saved 1$'
  wait_line '^Demo: main menu$' 2
  type_line 'MainMenuGui::onNewTown();'
  wait_line '^Town: ready$' 2
  type_line 'echo("T: shipped " @ House1.getPosition());'
  wait_line '^T: shipped -282 -228 '
  [ "$(lines | grep -c '^World editor: loading the edited town ')" = 1 ] || fail "the removed copy was loaded again"
  stop_game
  has_line "prefs.cs.tmp' is a link or not a plain file" || fail "no line for the preferences' linked temporary name"
  for f in mission gui prefs save; do [ "$(cat "$outside/$f.txt")" = outside ] || fail "$f wrote outside"; done
  [ -f "$outside/lightdir/notes_1234abcd.ml" ] || fail "the purge deleted outside"
  ! ls "$outside/lightdir" | grep -q '^town_' || fail "the lighting cache was written outside"
  for f in missions/town.mis terrain/town.ter client/ui/mainMenu.gui; do
    [ -f "$user/$f.damaged" ] || fail "$f was not kept aside"
  done
  ;;
*) fail "unknown case $case" ;;
esac
echo "town $case: ok"
