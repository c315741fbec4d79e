# One warnings target for every compiler we build with (g++, clang, mingw-w64).
add_library(tunecairn_warnings INTERFACE)
target_compile_options(tunecairn_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion
  -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
if(TUNECAIRN_WERROR)
  target_compile_options(tunecairn_warnings INTERFACE -Werror)
endif()
# GCC 12 reports -Wrestrict for std::string's operator+ at -O2 where no
# overlap exists (GCC bug 105329); the check is worthless there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tunecairn_warnings INTERFACE -Wno-restrict)
endif()
