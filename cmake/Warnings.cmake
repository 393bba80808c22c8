# One warning set for every target of ours; CI turns it into errors.
add_library(tessaly_warnings INTERFACE)
target_compile_options(tessaly_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${TESSALY_WERROR}>:-Werror>)
# GCC 12 at -O3 (Release, the Windows archive's build) reports overlapping copies inside
# std::string's own operator+ and insert, where there are none (a false warning of that version).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tessaly_warnings INTERFACE $<$<CONFIG:Release>:-Wno-restrict>)
endif()
