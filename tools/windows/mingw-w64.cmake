# CMake toolchain for the Windows edition: Debian's mingw-w64 for x86-64
# Windows with POSIX threads (g++-mingw-w64-x86-64-posix). QM_WIN_DEPS names
# the prefix of the libraries tools/windows/build-deps.sh built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QM_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QM_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QM_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QM_MINGW}-windres)
set(CMAKE_AR ${QM_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QM_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QM_WIN_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${QM_MINGW})
if(QM_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QM_WIN_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} "${QM_WIN_DEPS}/lib/pkgconfig:/usr/${QM_MINGW}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
