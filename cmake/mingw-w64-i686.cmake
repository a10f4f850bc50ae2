# Cross compiling for 32-bit Windows (the program users get) with Debian's
# mingw-w64, posix thread model (package g++-mingw-w64-i686-posix).
set(SENTRINE_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
