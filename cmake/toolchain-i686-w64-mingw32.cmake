# Cross-compiling for Windows (i686) with mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TARVINEL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)

# Its tests run under Wine where the kernel runs 32-bit code (wine32 installed, a WoW64 prefix).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/wine-run.sh)
