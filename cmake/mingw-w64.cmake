# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads: std::thread needs them).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The programs are linked statically (libstdc++, libgcc, winpthread, zlib), so each .exe and the
# virtual splicer's libusb0.dll run on their own. Tests run under Wine (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TESSALY_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TESSALY_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSALY_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSALY_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSALY_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# libz.a, not the import library of zlib1.dll, which FindZLIB would take first.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

find_program(TESSALY_WINE NAMES wine wine64)
if(TESSALY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSALY_WINE})
endif()

# The window needs Qt for Windows (scripts/qt-windows builds it): off unless asked for. umockdev's
# usbfs exists only on Linux.
set(TESSALY_BUILD_WINDOW OFF CACHE BOOL "")
set(TESSALY_USBFS OFF CACHE BOOL "" FORCE)

# pkg-config must see the target's libraries only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TESSALY_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
