# Generated content: files the build makes with our own scripts and tools and
# stages in the run folder beside the copied content/.
#
#   kv_generated_content(<name> SCRIPT <script> OUTDIR <run subfolder> OUTPUTS <file names>)
# runs `python3 <script> <run folder>/<subfolder>` when the script changes and
# hangs the result on the game's content target.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

function(kv_generated_content name)
  cmake_parse_arguments(G "" "SCRIPT;OUTDIR" "OUTPUTS" ${ARGN})
  set(outs "")
  foreach(f ${G_OUTPUTS})
    list(APPEND outs ${KV_RUN_DIR}/${G_OUTDIR}/${f})
  endforeach()
  add_custom_command(OUTPUT ${outs}
    COMMAND ${Python3_EXECUTABLE} ${G_SCRIPT} ${KV_RUN_DIR}/${G_OUTDIR}
    DEPENDS ${G_SCRIPT}
    COMMENT "Making ${name}")
  add_custom_target(kv_content_${name} ALL DEPENDS ${outs})
  add_dependencies(kv_content kv_content_${name})
endfunction()
