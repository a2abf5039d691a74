# The sanitizer build: this project's code with AddressSanitizer and UndefinedBehaviorSanitizer,
# every report fatal. Built through the target korva_sanitizer_tests: the C++ test programs and
# the module libraries they link, not the plug-in library.
set(KORVA_SANITIZE ON)
if (KORVA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KORVA_FUZZ needs clang (libFuzzer): configure with CXX=clang++")
endif ()

add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
  -fno-sanitize-recover=all -gline-tables-only)
add_link_options(-fsanitize=address,undefined)
if (KORVA_FUZZ)
  # Coverage for libFuzzer in every object; the fuzz target alone links libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif ()

# Run-time defaults compiled into each test program, so that ctest, the GoogleTest discovery
# at build time and a program run by hand all use them.
set(KORVA_SANITIZER_OPTIONS_SOURCE "${CMAKE_CURRENT_LIST_DIR}/KORVASanitizerOptions.cxx")

add_custom_target(korva_sanitizer_tests)

# Adds a test program to the sanitizer build's target and gives it the run-time defaults.
function (korva_sanitized_test target)
  target_sources(${target} PRIVATE "${KORVA_SANITIZER_OPTIONS_SOURCE}")
  add_dependencies(korva_sanitizer_tests ${target})
endfunction ()
