# brambury_programs_depend_on(<target> [EXCEPT <program>...]): every program of the project (the
# game, the test programs, the benchmarks and, when built, the fuzz programs) waits for <target>,
# so an asset made at build time is there before anything that loads it runs. Call it after every
# program exists.
function(brambury_programs_depend_on target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "EXCEPT")
  set(dirs app tests bench)
  if(BRAMBURY_FUZZ)
    list(APPEND dirs fuzz)
  endif()
  foreach(dir ${dirs})
    get_property(programs DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${programs})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "EXECUTABLE" AND NOT t IN_LIST ARG_EXCEPT)
        add_dependencies(${t} ${target})
      endif()
    endforeach()
  endforeach()
endfunction()
