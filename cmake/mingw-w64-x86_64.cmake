# Cross-compiles for 64-bit Windows with Debian's MinGW-w64. The posix flavour of the compiler: the
# win32 one has no std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HOARDEX_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HOARDEX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HOARDEX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${HOARDEX_MINGW}-windres)

# Prefixes named on the command line (PCRE and Qt built for Windows) come first.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${HOARDEX_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests run the executables through Wine.
find_program(HOARDEX_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(HOARDEX_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${HOARDEX_WINE})
endif()
