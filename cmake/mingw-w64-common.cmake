# The part of the two mingw-w64 toolchain files they share. The programs are
# linked statically, so that nothing but the .EXE and .DLL files needs
# shipping.

set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${SENTRINE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SENTRINE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SENTRINE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SENTRINE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

