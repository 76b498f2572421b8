#!/usr/bin/env bash
# The GUI editor played as a person, under withXvfb.sh:
#   runGuiEditor.sh <kvgame> <scratch folder> <stored images folder>
# The main menu's Editors list opens the GUI editor over the main menu, the
# menu where the game shows it and the tools over it: rulers along the
# screen's edges, creator tree, control list, the frame-rate graph (it takes
# its samples) and the shared menu bar (editor.png). The Options button is
# dragged 40 pixels right, then its bottom-right knob to 230 x 50; a
# GuiTextCtrl is chosen in the control list (the wheel scrolls the list
# until its row shows; list.png: the open list, listBar.png: its drawn
# scroll bar) and added, and another from the creator tree (its groups
# opened by their boxes); the File menu opens by a click (menu.png: the list
# over the editor, nothing else painted) and its Save saves; Ctrl+S saves
# again through the accelerator; the goal box, picked from the tree's
# screens, is edited at its own place and size; F10 closes.
# A second start shows the main menu as saved (after.png; the button's place
# and size and the new text read back, the controls not moved where they
# were); "Back to the shipped town" removes the copy and a third start shows
# the shipped menu, where F10 opens the GUI editor over it and closes it
# again. Then a new town: F10 edits the play view over the whole screen; the
# minimap (top right) and the build menu's road (bottom right) are picked by
# clicks, the road is dragged 20 pixels left, then past the menu's edge,
# where it stops, and back; "Hide tools" clears the palette, the rulers and
# the menu bar off the resource bar, whose wood icon is then picked by its
# top; Ctrl+T brings the tools back; the goal box picked from the tree is
# edited at its place; F10 closes: the road stays where it was dragged, in
# its menu, and the goal box is back in the play view.
# Stored images: <stored>/<name>.png, remade with KV_WRITE_REFERENCE=1 from
# this run's shots in <scratch>/data/kvgame; at most 1/25 of the pixels may
# differ by more than 10% (llvmpipe's rounding of glyph edges).
set -euo pipefail
exe=$1; work=$2; images=$3
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 ALSOFT_DRIVERS=null
shots=$work/data/$(basename "$exe")
prefs=$shots/prefs.cs
out=$work/stdout.txt
. "$(dirname "$0")/../../support/gameSession.sh"
cd "$(dirname "$exe")"

helpers() {
  type_line 'function T_at(%c) { echo("T: at " @ %c.getName() SPC %c.getGlobalCenter()); }'
  type_line 'function T_corner(%c) { %p = %c.getGlobalPosition(); %e = %c.getExtent(); echo("T: corner " @ (getWord(%p, 0) + getWord(%e, 0) - 1) SPC (getWord(%p, 1) + getWord(%e, 1) - 1)); }'
  type_line 'function T_shot(%file, %tag) { Canvas.repaint(); screenShot(filePath($Demo::prefsFile) @ "/" @ %file, "PNG"); echo("T: shot " @ %tag); }'
  type_line 'function T_findList(%c) { if (%c.getClassName() $= "GuiPopUpTextListCtrl") return %c; for (%i = 0; %i < %c.getCount(); %i++) { %r = T_findList(%c.getObject(%i)); if (%r !$= "") return %r; } return ""; }'
  type_line 'function T_row(%text) { %l = T_findList(Canvas.getObject(Canvas.getCount() - 1)); %h = getWord(%l.getExtent(), 1) / %l.rowCount(); %p = %l.getGlobalPosition(); %y = mFloor(getWord(%p, 1) + %l.findTextIndex(%text) * %h + %h / 2); %s = %l.getParent(); %t = getWord(%s.getGlobalPosition(), 1); echo("T: row " @ (%y > %t + 3 && %y < %t + getWord(%s.getExtent(), 1) - 3) SPC (getWord(%s.getGlobalPosition(), 0) + 40) SPC %y); }'
  type_line 'function T_place(%c) { echo("T: place " @ %c.getPosition() SPC %c.getExtent()); }'
}
# click_at <control>: a click on its centre.
click_at() {
  local n
  n=$(lines | grep -c "^T: at $1 " || true)
  type_line "T_at($1);"
  wait_line "^T: at $1 " $((n + 1))
  read -r x y < <(line_value "at $1")
  xdotool mousemove --window "$window" "$x" "$y" click 1
}
open_window() {
  window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
}

# ---- first start: edit and save ----
start_game libGL.so.1
wait_line '^Demo: main menu$'
open_window
helpers
click_at MainMenuEditors
wait_line '^Editors: list$'
click_at EditorsOpengui
wait_line '^Editors: open gui$'
wait_line '^GuiEditor: editing MainMenuGui$'
type_line 'T_shot("editor.png", "editor");'
wait_line '^T: shot editor$'
# The palette's graph takes the frame rate while the editor is open.
type_line 'function T_frames() { if (GuiEditorGraph.getDatum(0, 1) > 0) echo("T: frames " @ GuiEditorGraph.getDatum(0, 0)); else schedule(50, 0, T_frames); }'
type_line 'T_frames();'
wait_line '^T: frames [0-9.]+$'

# Move: a click selects the Options button, a drag moves it 40 pixels right.
click_at MainMenuOptions
wait_line '^GuiEditor: selected MainMenuOptions 100 300 200 40$'
xdotool mousemove --window "$window" "$x" "$y" mousedown 1 mousemove --window "$window" $((x + 20)) "$y" \
  mousemove --window "$window" $((x + 40)) "$y" mouseup 1
wait_line '^GuiEditor: selected MainMenuOptions 140 300 200 40$'
# Resize: its bottom-right knob (on the last pixel) to 230 x 50.
type_line 'T_corner(MainMenuOptions);'
wait_line '^T: corner '
read -r x y < <(line_value corner)
xdotool mousemove --window "$window" "$x" "$y" mousedown 1 mousemove --window "$window" $((x + 15)) $((y + 5)) \
  mousemove --window "$window" $((x + 31)) $((y + 11)) mouseup 1
wait_line '^GuiEditor: selected MainMenuOptions 140 300 230 50$'

# A text control from the control list.
click_at GuiEditorClassList
for ((i = 0; i < 40; i++)); do
  type_line 'T_row("GuiTextCtrl");'
  wait_line '^T: row ' $((i + 1))
  read -r visible x y < <(line_value row)
  [ "$visible" = 1 ] && break
  xdotool mousemove --window "$window" "$x" 300 click 5
done
[ "$visible" = 1 ] || fail "the control list never showed GuiTextCtrl"
type_line 'T_shot("list.png", "list");'
wait_line '^T: shot list$'
# Its bar alone (listBar.png): the arrows, the track and the thumb where the
# wheel left it.
type_line '%s = T_findList(Canvas.getObject(Canvas.getCount() - 1)).getParent(); %p = %s.getGlobalPosition(); %e = %s.getExtent(); echo("T: bar 16x" @ getWord(%e, 1) @ "+" @ (getWord(%p, 0) + getWord(%e, 0) - 17) @ "+" @ getWord(%p, 1));'
wait_line '^T: bar '
convert "$shots/list.png" -crop "$(line_value bar)" +repage "$shots/listBar.png"
xdotool mousemove --window "$window" "$x" "$y" click 1
type_line 'echo("T: chosen " @ GuiEditorClassList.getText());'
wait_line '^T: chosen '
[ "$(line_value chosen)" = GuiTextCtrl ] || fail "chose [$(line_value chosen)]"
click_at GuiEditorAddButton
wait_line '^GuiEditor: added GuiTextCtrl$'

# Another from the creator tree: the Controls box, the Text box, then its
# GuiTextCtrl (rows of 11 pixels, 11 more to the right per level).
type_line 'echo("T: tree " @ GuiEditorTree.getGlobalPosition());'
wait_line '^T: tree '
read -r tx ty < <(line_value tree)
xdotool mousemove --window "$window" $((tx + 5)) $((ty + 11 + 5)) click 1
xdotool mousemove --window "$window" $((tx + 16)) $((ty + 33 + 5)) click 1
xdotool mousemove --window "$window" $((tx + 50)) $((ty + 44 + 5)) click 1
wait_line '^GuiEditor: added GuiTextCtrl$' 2

# The File menu by a click on its title, then Save.
xdotool mousemove --window "$window" 14 10 click 1
wait_line '^Editors: menu open File$'
type_line 'T_shot("menu.png", "menu");'
wait_line '^T: shot menu$'
xdotool mousemove --window "$window" 30 32 click 1
wait_line '^Editors: menu File / Save$'
wait_line '^GuiEditor: saved MainMenuGui to '
# Save again through its accelerator.
xdotool key --window "$window" ctrl+s
wait_line '^Editors: menu open File$' 2
wait_line '^GuiEditor: saved MainMenuGui to ' 2
# The goal box, a panel of the play view, from the tree's screens: edited
# at its own place and size, and so it stays; then the menu again.
xdotool mousemove --window "$window" $((tx + 5)) $((ty + 5)) click 1
xdotool mousemove --window "$window" $((tx + 40)) $((ty + 55 + 5)) click 1
wait_line '^GuiEditor: editing TownHud$'
type_line 'T_place(TownHud);'
wait_line '^T: place '
[ "$(line_value place)" = "8 56 452 60" ] || fail "TownHud edited at [$(line_value place)]"
xdotool mousemove --window "$window" $((tx + 40)) $((ty + 11 + 5)) click 1
wait_line '^GuiEditor: editing MainMenuGui$' 2
type_line 'echo("T: goal box " @ TownHud.getPosition() SPC TownHud.getExtent() SPC (TownHud.getGroup() == GuiGroup.getId()));'
wait_line '^T: goal box '
[ "$(line_value "goal box")" = "8 56 452 60 1" ] || fail "TownHud after the edit: [$(line_value "goal box")]"
xdotool key --window "$window" F10
wait_line '^Editors: close gui$'
wait_line '^Demo: main menu$' 2
check_errors
stop_game
[ -f "$shots/client/ui/mainMenu.gui" ] || fail "no user copy of the main menu"

# ---- second start: the saved menu ----
places=1
start_game libGL.so.1
wait_line '^Editors: loading the user copy .*mainMenu.gui$'
wait_line '^Demo: main menu$'
open_window
helpers
type_line 'T_place(MainMenuOptions);'
wait_line '^T: place '
[ "$(line_value place)" = "140 300 230 50" ] || fail "Options at [$(line_value place)]"
type_line 'echo("T: text " @ MainMenuBox.getObject(MainMenuBox.getCount() - 1).getClassName() SPC MainMenuBox.getObject(MainMenuBox.getCount() - 1).text);'
wait_line '^T: text '
[ "$(line_value text)" = "GuiTextCtrl New text" ] || fail "last control [$(line_value text)]"
# What was not moved is where it was.
for c in "MainMenuBox 200 120 400 400" "MainMenuTitle 0 0 400 40" "MainMenuQuit 100 360 200 40"; do
  type_line "T_place(${c%% *});"
  wait_line '^T: place ' $((++places))
  [ "$(line_value place)" = "${c#* }" ] || fail "${c%% *} at [$(line_value place)] after the save"
done
type_line 'T_shot("after.png", "after");'
wait_line '^T: shot after$'
# Back to the shipped town, from the Editors list.
click_at MainMenuEditors
wait_line '^Editors: list$'
click_at EditorsShipped
wait_line '^Editors: back to the shipped town \(1 user copies removed\)$'
check_errors
stop_game
[ ! -f "$shots/client/ui/mainMenu.gui" ] || fail "the user copy is still there"

# ---- third start: the shipped menu ----
start_game libGL.so.1
wait_line '^Demo: main menu$'
helpers
type_line 'T_place(MainMenuOptions);'
wait_line '^T: place '
[ "$(line_value place)" = "100 300 200 40" ] || fail "Options at [$(line_value place)] after going back"
if lines | grep 'loading the user copy' >/dev/null; then fail "a user copy was loaded"; fi
# F10 over the menu opens the GUI editor on it, and closes it again.
window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --window "$window" F10
wait_line '^Editors: open gui$'
wait_line '^GuiEditor: editing MainMenuGui$'
xdotool key --window "$window" F10
wait_line '^Editors: close gui$'
wait_line '^Demo: main menu$' 2

# The town's HUD over the whole screen: the minimap at the top right and the
# road at the bottom right are picked, the road dragged.
click_at MainMenuNewTown
wait_line '^Town: ready$'
xdotool key --window "$window" F10
wait_line '^Editors: open gui$' 2
wait_line '^GuiEditor: editing PlayGui$'
click_at TownMinimap
wait_line '^GuiEditor: selected TownMinimap 4 4 128 128$'
click_at TownBuildRoad
wait_line '^GuiEditor: selected TownBuildRoad 76 72 64 64$'
# On past the menu's left edge it stops there, and coming back it is under
# the pointer again where the pointer left it.
xdotool mousemove --window "$window" "$x" "$y" mousedown 1 mousemove --window "$window" $((x - 10)) "$y" \
  mousemove --window "$window" $((x - 20)) "$y" mousemove --window "$window" $((x - 120)) "$y" \
  mousemove --window "$window" $((x - 100)) "$y" mousemove --window "$window" $((x - 56)) "$y" mouseup 1
wait_line '^GuiEditor: selected TownBuildRoad 56 72 64 64$'
wait_line '^GuiEditor: selected TownBuildRoad 0 72 64 64$'
wait_line '^GuiEditor: selected TownBuildRoad 20 72 64 64$'
! lines | grep -E '^GuiEditor: selected TownBuildRoad -' >/dev/null || fail "the road left its menu"
# Under the tools and the menu bar: the wood icon, picked by its top rows
# (12 to 19), in the menu bar's row.
click_at GuiEditorHideTools
wait_line '^GuiEditor: tools hidden$'
type_line 'T_at(TownWoodIcon);'
wait_line '^T: at TownWoodIcon '
read -r x y < <(line_value "at TownWoodIcon")
xdotool mousemove --window "$window" "$x" $((y - 12)) click 1
wait_line '^GuiEditor: selected TownWoodIcon 8 4 32 32$'
xdotool key --window "$window" ctrl+t
wait_line '^GuiEditor: tools shown$'
# The goal box from the tree's screens: a panel of the play view, edited at
# its place and put back into it.
type_line 'echo("T: tree " @ GuiEditorTree.getGlobalPosition());'
wait_line '^T: tree '
read -r tx ty < <(line_value tree)
xdotool mousemove --window "$window" $((tx + 5)) $((ty + 5)) click 1
xdotool mousemove --window "$window" $((tx + 40)) $((ty + 55 + 5)) click 1
wait_line '^GuiEditor: editing TownHud$'
type_line 'echo("T: goal box " @ TownHud.getGlobalPosition() SPC TownHud.getExtent());'
wait_line '^T: goal box '
[ "$(line_value "goal box")" = "8 56 452 60" ] || fail "TownHud edited at [$(line_value "goal box")]"
xdotool key --window "$window" F10
wait_line '^Editors: close gui$' 2
type_line 'echo("T: road " @ TownBuildRoad.getParent().getName() SPC TownBuildRoad.getPosition() SPC PlayGui.isMember(TownBuildMenu) SPC Canvas.getContent().getName() SPC TownHud.getParent().getName() SPC TownHud.getPosition());'
wait_line '^T: road '
[ "$(line_value road)" = "TownBuildMenu 20 72 1 PlayGui PlayGui 8 56" ] || fail "after the edit: [$(line_value road)]"
check_errors
stop_game

for name in editor list listBar menu after; do like_image "$shots/$name.png" "$images/$name.png"; done
echo "PASS"
