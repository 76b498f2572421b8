# Generated content: files the build makes with our own scripts and tools and
# stages in the run folder beside the copied content/.
#
#   kv_generated_content(<name> SCRIPT <script> OUTDIR <run subfolder> OUTPUTS <file names>
#                        [DEPENDS <scripts it imports>])
# runs `python3 <script> <run folder>/<subfolder>` when the script (or one it
# imports) changes and hangs the result on the game's content target.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

function(kv_generated_content name)
  cmake_parse_arguments(G "" "SCRIPT;OUTDIR" "OUTPUTS;DEPENDS" ${ARGN})
  set(outs "")
  foreach(f ${G_OUTPUTS})
    list(APPEND outs ${KV_RUN_DIR}/${G_OUTDIR}/${f})
  endforeach()
  add_custom_command(OUTPUT ${outs}
    COMMAND ${Python3_EXECUTABLE} ${G_SCRIPT} ${KV_RUN_DIR}/${G_OUTDIR}
    DEPENDS ${G_SCRIPT} ${G_DEPENDS}
    COMMENT "Making ${name}")
  add_custom_target(kv_content_${name} ALL DEPENDS ${outs})
  add_dependencies(kv_content kv_content_${name})
endfunction()

# The town's HUD bitmaps (the minimap drawn from the town terrain's maps) and
# its sounds. The town terrain is made in tools/kvterrain, its shapes in
# tools/kvshape.
set(KV_TOWN_BUILDINGS townHall house woodcutter stonecutter storehouse farm well station)
set(KV_HUD_FILES minimap.png minimap_icons.png health_back.png health_fill.png health_low.png health_frame.png
    select_ring.png select_enemy.png select_corner.png select_settler.png order_move.png order_deny.png
    portrait_settler.png portrait_bandit.png build_road.png build_road_hi.png cursor.png check_box.png blank.png menu_check.png scroll_bars.png
    cursor_hand.png cursor_move.png cursor_rotate.png cursor_updown.png cursor_leftright.png cursor_diagright.png
    cursor_diagleft.png)
foreach(f ul top ur right lr bottom ll left)
  list(APPEND KV_HUD_FILES frame_${f}.png)
endforeach()
foreach(r wood stone food water gold happiness)
  list(APPEND KV_HUD_FILES res_${r}.png)
endforeach()
foreach(b ${KV_TOWN_BUILDINGS})
  list(APPEND KV_HUD_FILES build_${b}.png build_${b}_hi.png build_${b}_grey.png portrait_${b}.png)
endforeach()
kv_generated_content(hud SCRIPT ${CMAKE_SOURCE_DIR}/content/hud/makeHud.py OUTDIR hud OUTPUTS ${KV_HUD_FILES}
  DEPENDS ${CMAKE_SOURCE_DIR}/content/terrain/makeTownTerrain.py)
# The effects' textures (the town's shadow zodiac).
kv_generated_content(effects SCRIPT ${CMAKE_SOURCE_DIR}/content/effects/makeEffects.py OUTDIR effects OUTPUTS shadow_blob.png)
set(KV_TOWN_SOUND_FILES select.wav deny.wav chop.wav pick.wav placed.wav fireAlarm.wav ambience.wav ambience.ogg)
kv_generated_content(townSounds SCRIPT ${CMAKE_SOURCE_DIR}/content/sounds/makeTownSounds.py OUTDIR sounds/town
  OUTPUTS ${KV_TOWN_SOUND_FILES} DEPENDS ${CMAKE_SOURCE_DIR}/content/sounds/makeSounds.py)
# Weather and decoration: rain, lightning, foliage and lava textures, the
# rain loop, the strike and the thunder.
kv_generated_content(weatherTextures SCRIPT ${CMAKE_SOURCE_DIR}/content/textures/makeWeatherTextures.py
  OUTDIR weather OUTPUTS rain.png rainSplash.png bolt.png flash.png fuzzy.png grass.png bush.png lava0.png lava1.png
  DEPENDS ${CMAKE_SOURCE_DIR}/content/textures/makeTextures.py)
kv_generated_content(weatherSounds SCRIPT ${CMAKE_SOURCE_DIR}/content/sounds/makeWeatherSounds.py
  OUTDIR sounds/weather OUTPUTS rain.wav strike.wav thunder1.wav thunder2.wav
  DEPENDS ${CMAKE_SOURCE_DIR}/content/sounds/makeSounds.py)
