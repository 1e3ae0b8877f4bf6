# Cross build for 32-bit Windows hosts. Built and export-checked only: this
# machine's kernel cannot execute 32-bit code.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ORVANTA_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANTA_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANTA_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANTA_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANTA_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
