#!/usr/bin/env bash
# The town's shadows, without a display: New town from the menu; every
# settler and building starts one shadow selectron (style 1) under its
# ghost, later sweeps start no second one, a settler deleted on the server
# ends its shadow; quit with 0 and no error line.
#   runTownShadows.sh <kvgame> <scratch folder>
set -euo pipefail
. "$(dirname "$0")/townGame.sh"
town_game_start "$@"

wait_line '^Demo: main menu$'
say 'function TownShadowSelectron::onActivate(%this, %sel) { $S::on++; }'
say 'function TownShadowSelectron::onDeactivate(%this, %sel) { $S::off++; }'
say 'MainMenuGui::onNewTown();'
wait_line '^Town: ready$'
say 'function S_expected() { %n = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) { %c = TownObjects.getObject(%i).getDataBlock().category; if (%c $= "settlers" || %c $= "buildings") %n++; } return %n; }'
say 'function S_settler() { for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() $= "SettlerData") return %o; } return 0; }'
say 'function S_report(%tag) { echo("S: " @ %tag SPC $S::on + 0 SPC $S::off + 0 SPC S_expected()); }'
# Three sweeps' time: every settler and building has started its shadow.
say 'schedule(2000, 0, S_report, "first");'
wait_line '^S: first '
read -r _ _ on off expected < <(lines | grep -E '^S: first ' | head -1)
[ "$expected" -gt 0 ] || fail "no settlers or buildings in the town"
[ "$on" = "$expected" ] && [ "$off" = 0 ] || fail "shadows started $on, ended $off, for $expected settlers and buildings"
# More sweeps start no second shadow.
say 'schedule(1500, 0, S_report, "again");'
wait_line '^S: again '
read -r _ _ on2 off2 _ < <(lines | grep -E '^S: again ' | head -1)
[ "$on2" = "$on" ] && [ "$off2" = 0 ] || fail "later sweeps: started $on2, ended $off2"
# A settler that goes takes its shadow with it.
say '%s = S_settler(); %s.delete(); schedule(1500, 0, S_report, "gone");'
wait_line '^S: gone '
read -r _ _ on3 off3 expected3 < <(lines | grep -E '^S: gone ' | head -1)
[ "$off3" = 1 ] && [ "$expected3" = $((expected - 1)) ] && [ "$on3" = "$on" ] || fail "after a settler went: started $on3, ended $off3, objects $expected3"
town_game_finish
echo "town shadows: $on shadows: ok"
