# The sanitizer tree: with KYV_SANITIZE on, everything is built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and every executable carries the run-time options of the tests
# (stop at the first report, the leak suppressions in cmake/sanitizers/), so a test, the program
# folder step and a hand-started runner all behave alike. With clang the tree also builds the
# libFuzzer targets in fuzz/.
option(KYV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

function(kyv_sanitizers)
  if(NOT KYV_SANITIZE)
    return()
  endif()
  set(flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${flags})
  add_link_options(${flags})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Coverage for the fuzz targets; plain runs only count it.
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  add_library(kyv_sanitizer_defaults OBJECT ${CMAKE_SOURCE_DIR}/cmake/sanitizers/SanitizerDefaults.cpp)
  target_compile_definitions(kyv_sanitizer_defaults PRIVATE
    KYV_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/cmake/sanitizers/lsan.supp")
  # Every target defined after this links the options (static libraries carry an unused copy).
  link_libraries(kyv_sanitizer_defaults)
endfunction()
