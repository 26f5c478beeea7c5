# Cross-build for 32-bit Windows with MinGW-w64's g++: the plug-in modules in the g++ C++ ABI, for
# hosts built with MinGW-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# The console's CPU is a Pentium III class processor: i686 with MMX and SSE, but no SSE2. The
# compiler's default CPU is whatever its packager chose, so the target CPU is pinned to pentium3
# (MMX and SSE, nothing later) and tuned for it; floating point stays on the x87 unit. Plug-in
# modules get it as a property of their targets too (Varnel::ConsoleCpu).
set(VARNEL_TARGET_CPU_FLAGS "-march=pentium3 -mtune=pentium3")
set(CMAKE_C_FLAGS_INIT "${VARNEL_TARGET_CPU_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VARNEL_TARGET_CPU_FLAGS}")

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
