# One warnings target for every compiler we build with (g++, clang, mingw-w64).
add_library(tunecairn_warnings INTERFACE)
target_compile_options(tunecairn_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion
  -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
if(TUNECAIRN_WERROR)
  target_compile_options(tunecairn_warnings INTERFACE -Werror)
endif()
