# The sound bake: every sound of assets/audio/sounds.json is synthesised once at build time into
# build/sounds/<name>.sound (brambury-soundbake), so the game reads them instead of rendering
# them at start-up or on first play. A sound whose file is missing or out of date is still
# synthesised by the game, only slower. Included after every target exists, like Art.cmake.

set(BRAMBURY_SOUND_LIST ${BRAMBURY_ASSETS_DIR}/audio/sounds.json)
set(BRAMBURY_SOUND_STAMP ${BRAMBURY_SOUND_OUT_DIR}/baked.stamp)
add_custom_command(
  OUTPUT ${BRAMBURY_SOUND_STAMP}
  COMMAND brambury-soundbake --sounds ${BRAMBURY_SOUND_LIST} --out ${BRAMBURY_SOUND_OUT_DIR}
          --stamp ${BRAMBURY_SOUND_STAMP}
  DEPENDS ${BRAMBURY_SOUND_LIST} brambury-soundbake
  COMMENT "Baking the sounds of audio/sounds.json"
  VERBATIM)
add_custom_target(brambury_sounds ALL DEPENDS ${BRAMBURY_SOUND_STAMP})

# Every program that may play a sound: the game, the test programs, the benchmarks.
set(BRAMBURY_SOUND_DIRS app tests bench)
if(BRAMBURY_FUZZ)
  list(APPEND BRAMBURY_SOUND_DIRS fuzz)
endif()
foreach(dir ${BRAMBURY_SOUND_DIRS})
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT t STREQUAL "brambury-soundbake")
      add_dependencies(${t} brambury_sounds)
    endif()
  endforeach()
endforeach()
