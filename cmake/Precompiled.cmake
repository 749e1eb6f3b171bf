# Precompiled headers: the standard and third-party headers that nearly every file includes (most
# of what a file of ours parses) are compiled once instead of once per file. Every file still
# includes what it uses; BRAMBURY_PCH=OFF builds without them, which shows a missing include.
#
# With GCC a few headers serve every target (REUSE_FROM): GCC takes a header built with other -D
# and -I options as long as the macros the header reads and the rest of the command line are the
# same. Clang refuses a header built with other macros on the command line, so there each target
# of several files builds its own.
option(BRAMBURY_PCH "Precompile the common standard and third-party headers" ON)

# Only what nearly every file includes anyway: a header in it that a file does not need costs that
# file more than parsing it saves (nlohmann/json above all, which few library files include but
# nearly every test does).
set(BRAMBURY_PCH_HEADERS
    <algorithm> <array> <chrono> <cmath> <cstdint> <functional> <map> <memory> <optional>
    <string> <string_view> <utility> <vector>)
set(BRAMBURY_TEST_PCH_HEADERS ${BRAMBURY_PCH_HEADERS} <filesystem> <fstream> <nlohmann/json.hpp>
                              <gtest/gtest.h>)

if(BRAMBURY_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(BRAMBURY_PCH_SHARED ON)
  # The owners of the shared headers: nothing but the header is compiled in them. A header is
  # only valid where the macros the system headers read are the same: SDL's compile flags
  # (_DEFAULT_SOURCE, _REENTRANT, ...) reach the engine and everything above it, not the backend,
  # so each has its own.
  set(pch_stub ${CMAKE_BINARY_DIR}/pch/stub.cpp)
  file(CONFIGURE OUTPUT ${pch_stub} CONTENT "// The precompiled header's owner.\n")
  set(engine_flags SDL2::SDL2 PkgConfig::SDL2_EXTRA Threads::Threads)
  foreach(family game server)
    foreach(kind lib test)
      set(owner brambury_pch_${family}_${kind})
      add_library(${owner} OBJECT ${pch_stub})
      target_link_libraries(${owner} PRIVATE nlohmann_json::nlohmann_json brambury_warnings)
      if(family STREQUAL "game")
        target_link_libraries(${owner} PRIVATE ${engine_flags})
      endif()
      if(kind STREQUAL "test")
        target_link_libraries(${owner} PRIVATE GTest::gtest)
        target_precompile_headers(${owner} PRIVATE ${BRAMBURY_TEST_PCH_HEADERS})
      else()
        target_precompile_headers(${owner} PRIVATE ${BRAMBURY_PCH_HEADERS})
      endif()
    endforeach()
  endforeach()
endif()

# brambury_precompile(<target> [TEST] [SERVER]): <target> compiles with the common headers (TEST:
# with GoogleTest's as well; SERVER: a target without the engine's compile flags).
function(brambury_precompile target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "TEST;SERVER" "" "")
  if(NOT BRAMBURY_PCH)
    return()
  endif()
  if(ARG_TEST)
    set(headers ${BRAMBURY_TEST_PCH_HEADERS})
    set(kind test)
  else()
    set(headers ${BRAMBURY_PCH_HEADERS})
    set(kind lib)
  endif()
  if(ARG_SERVER)
    set(family server)
  else()
    set(family game)
  endif()
  if(BRAMBURY_PCH_SHARED)
    target_precompile_headers(${target} REUSE_FROM brambury_pch_${family}_${kind})
    # A header GCC cannot use would only make the build slow again, silently.
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  else()
    # A header of its own pays off only over a few files.
    get_target_property(sources ${target} SOURCES)
    list(LENGTH sources count)
    if(count GREATER_EQUAL 4)
      target_precompile_headers(${target} PRIVATE ${headers})
    endif()
  endif()
endfunction()
