# Cross-build for 32-bit Windows with clang in the MSVC C++ ABI, linked by lld-link without any C
# runtime: the kind of compiler a console host is built with. Used for the delivered plug-in
# modules, the test host, the host simulator and the test plug-ins.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_LINKER lld-link)
set(CMAKE_AR llvm-ar)
set(CMAKE_RANLIB llvm-ranlib)
set(CMAKE_RC_COMPILER llvm-rc)
set(CMAKE_MT llvm-mt)

# There is no Windows SDK and no C runtime: programs define their own entry points and import
# only from the libraries that the project makes itself with llvm-dlltool. Nor is there __chkstk:
# a function whose frame passes one page fails to link, so large buffers are kept off the stack.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The console's CPU is a Pentium III class processor: i686 with MMX and SSE, but no SSE2. clang 14's
# default CPU for i686-pc-windows-msvc is plain i686 (x87 only, neither MMX nor SSE), and another
# clang or an -march of the user's could choose a later one, so the target CPU is pinned to
# pentium3: MMX and SSE, nothing later. Plug-in modules get it as a property of their targets too
# (Varnel::ConsoleCpu), which no CMAKE_CXX_FLAGS of a user's can drop.
set(VARNEL_TARGET_CPU_FLAGS "-march=pentium3")
set(CMAKE_C_FLAGS_INIT "${VARNEL_TARGET_CPU_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VARNEL_TARGET_CPU_FLAGS} -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -Xlinker /nodefaultlib")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -Xlinker /nodefaultlib")
set(CMAKE_MSVC_RUNTIME_LIBRARY "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "No default Windows libraries: imports are explicit" FORCE)
