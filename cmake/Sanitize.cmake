# Instrumented builds. Both are whole-program: every library, test and tool is compiled with the
# same flags, since a sanitizer only sees what it instruments.
#   BRAMBURY_SANITIZE: AddressSanitizer (LeakSanitizer with it) and UndefinedBehaviorSanitizer,
#                      for running the normal suite (`make sanitize`).
#   BRAMBURY_FUZZ:     the same plus libFuzzer's coverage, for the targets under fuzz/ (clang only,
#                      `make fuzz`).
option(BRAMBURY_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(BRAMBURY_FUZZ "Build the libFuzzer targets of fuzz/ (needs clang)" OFF)

if(BRAMBURY_SANITIZE OR BRAMBURY_FUZZ)
  # Any report fails the run: UBSan would otherwise print and carry on.
  set(BRAMBURY_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
                               -fno-omit-frame-pointer)
  add_compile_options(${BRAMBURY_SANITIZER_FLAGS})
  add_link_options(${BRAMBURY_SANITIZER_FLAGS})
  # What the sanitizers' makers advise: -O1 runs the suite about as fast as -O2 and compiles in
  # little more than half the time (the backend's coroutine-heavy HTTP front above all); line
  # tables are enough for the reports.
  add_compile_options(-O1 -g1)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's instrumentation makes -Wmaybe-uninitialized fire on code it does not see through
    # (std::regex inside cpp-httplib); its manual warns of exactly this. The normal build keeps
    # the warning, with -Werror on CI.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(BRAMBURY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BRAMBURY_FUZZ needs clang (CXX=clang++ cmake ...); this is "
                        "${CMAKE_CXX_COMPILER_ID}")
  endif()
  # The libraries get coverage; only the fuzz programs link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
  # Clang 14's check of indirect calls' function types cannot be emitted for C++20 coroutines
  # (the backend's HTTP front); the rest of UBSan stays.
  add_compile_options(-fno-sanitize=function)
endif()
