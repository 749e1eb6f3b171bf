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

# Every program that may draw: the game, the test programs, the benchmarks (and the fuzz
# programs, whose scenes and prefabs name textures).
set(BRAMBURY_DRAWING_DIRS app tests bench)
if(BRAMBURY_FUZZ)
  list(APPEND BRAMBURY_DRAWING_DIRS fuzz)
endif()
foreach(dir ${BRAMBURY_DRAWING_DIRS})
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      add_dependencies(${t} brambury_art)
    endif()
  endforeach()
endforeach()
