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

# Every program that may play a sound waits for the bake, except the tool that bakes.
brambury_programs_depend_on(brambury_sounds EXCEPT brambury-soundbake)
