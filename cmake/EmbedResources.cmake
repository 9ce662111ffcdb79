# Embeds the drawn pictures (resources/icons/*.svg, resources/cursors/*.svg) into a target as a
# generated C++ source: one byte array per file and a table sorted by the file's name relative to
# resources/ ("icons/open.svg"). Only CMake itself runs: the generator is a CMake script.
#
# The glob is re-run at build time (CONFIGURE_DEPENDS), so adding or removing a picture
# reconfigures; every picture is a dependency of the generated source, so editing one regenerates.
set(VELMORA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFilesScript.cmake)

function(velmora_embed_resources target)
  set(root ${PROJECT_SOURCE_DIR}/resources)
  file(GLOB files CONFIGURE_DEPENDS ${root}/icons/*.svg ${root}/cursors/*.svg)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/EmbeddedFilesData.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DOUTPUT=${output} -P ${VELMORA_EMBED_SCRIPT}
    DEPENDS ${files} ${VELMORA_EMBED_SCRIPT}
    COMMENT "Embedding ${root}/{icons,cursors}/*.svg"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
