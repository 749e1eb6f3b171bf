# The art pipeline: every assets/art/**/*.svg becomes build/art/<same path>.png at build time
# (rsvg-convert), so the game and the tests find textures by resource path ("art/room/sofa").
# Included after every target exists: the game, the tests and the benchmarks depend on it.

file(GLOB_RECURSE BRAMBURY_ART_SOURCES CONFIGURE_DEPENDS ${BRAMBURY_ASSETS_DIR}/art/*.svg)
set(BRAMBURY_ART_PNGS)
foreach(svg ${BRAMBURY_ART_SOURCES})
  file(RELATIVE_PATH rel ${BRAMBURY_ASSETS_DIR}/art ${svg})
  string(REGEX REPLACE "\\.svg$" ".png" rel_png ${rel})
  set(png ${BRAMBURY_ART_OUT_DIR}/${rel_png})
  get_filename_component(png_dir ${png} DIRECTORY)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${png_dir}
    COMMAND ${RSVG_CONVERT} --format=png --output=${png} ${svg}
    DEPENDS ${svg}
    COMMENT "Rasterising art/${rel}"
    VERBATIM)
  list(APPEND BRAMBURY_ART_PNGS ${png})
endforeach()
add_custom_target(brambury_art ALL DEPENDS ${BRAMBURY_ART_PNGS})

# Every program that may draw waits for the art (the fuzz programs too: their scenes and prefabs
# name textures).
brambury_programs_depend_on(brambury_art)
