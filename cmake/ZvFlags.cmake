# Compiler flags of every target of this project.
#
# zv_warnings holds the warning flags, in one place; every target defined
# after this file is included links it (link_libraries), so a new target
# cannot be left without them. The flags stay out of anything installed: a
# program built against the kit chooses its own.
#
# ZV_WARNINGS_AS_ERRORS makes every warning fail the build. scripts/test turns
# it on; an ordinary build leaves it off, so that a newer compiler's new
# warning does not stop a user's build.
add_library(zv_warnings INTERFACE)
target_compile_options(zv_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>
  $<$<BOOL:${ZV_WARNINGS_AS_ERRORS}>:-Werror>)
link_libraries($<BUILD_INTERFACE:zv_warnings>)

# Sanitizers. ZV_SANITIZE: AddressSanitizer with UndefinedBehaviorSanitizer
# (scripts/test's build-asan/ and the fuzz campaigns); ZV_TSAN:
# ThreadSanitizer (scripts/test's build-tsan/, only the tests with threads).
if(ZV_SANITIZE AND ZV_TSAN)
  message(FATAL_ERROR "ZV_SANITIZE and ZV_TSAN cannot be combined")
endif()
if(ZV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# ZV_FUZZ: the libraries carry coverage instrumentation for libFuzzer; the
# fuzz targets themselves (fuzz/) link the fuzzer's main.
if(ZV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZV_FUZZ needs clang (configure with CC=clang-14 CXX=clang++-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
