#!/usr/bin/env bash
# The town's selection ring, without a display: New town from the menu, a
# settler selected (a selectron plays under its ghost: its state goes
# active and a zodiac is under it), the selection emptied (the ring's
# selectron deselects and goes), quit with 0 and no error line.
#   runTownRing.sh <kvgame> <scratch folder>
set -euo pipefail
. "$(dirname "$0")/townGame.sh"
town_game_start "$@"

wait_line '^Demo: main menu$'
say 'MainMenuGui::onNewTown();'
wait_line '^Town: ready$'
say 'function R_settler() { for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() $= "SettlerData") return %o; } return 0; }'
say 'function TownRingSelectron::onActivate(%this, %sel) { echo("R: ring active " @ %sel.getClassName() SPC (%sel == $Town::ring[$R::ghost])); }'
say 'function TownRingSelectron::onDeactivate(%this, %sel) { echo("R: ring deactivated"); }'
say '$R::ghost = townGhostOf(R_settler()); $Town::selection = $R::ghost; townSelectionChanged(); echo("R: selected " @ isObject($R::ghost));'
wait_line '^R: selected 1$'
wait_line '^R: ring active vfxSelectron 1$'
say '$R::ring = $Town::ring[$R::ghost]; $Town::selection = ""; townSelectionChanged();'
say 'function R_gone() { if (!isObject($R::ring)) echo("R: ring gone"); else schedule(100, 0, R_gone); }'
say 'R_gone();'
wait_line '^R: ring deactivated$'
wait_line '^R: ring gone$'
town_game_finish
echo "town ring: ok"
