# The Windows edition's libraries, from the prefix tools/windows/build-deps.sh
# built (QM_WIN_DEPS): each as the imported target the Linux build gets
# from pkg-config, with its static link flags. Everything is linked
# statically (the C++ runtime and winpthreads too), so the package's two
# programs need no DLL of their own.
if(NOT QM_WIN_DEPS)
  message(FATAL_ERROR "The Windows build needs -DQM_WIN_DEPS=PREFIX (tools/windows/build-deps.sh prints it)")
endif()
find_package(PkgConfig REQUIRED)
function(qm_static_package name module)
  pkg_check_modules(${name} REQUIRED ${module})
  add_library(PkgConfig::${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(PkgConfig::${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${${name}_STATIC_INCLUDE_DIRS}"
    INTERFACE_COMPILE_OPTIONS "${${name}_STATIC_CFLAGS_OTHER}"
    INTERFACE_LINK_LIBRARIES "${${name}_STATIC_LDFLAGS}")
endfunction()
qm_static_package(SDL2 sdl2)
qm_static_package(OPENMPT libopenmpt)
qm_static_package(PNG libpng)
qm_static_package(IMAGEQUANT imagequant)
qm_static_package(TOMLPP tomlplusplus)
find_package(GTest REQUIRED CONFIG)
# Debian's mingw zlib, the static library (not its DLL's import library).
set(ZLIB_USE_STATIC_LIBS ON)
# The programs are stripped: the package carries no debug information.
add_link_options(-static -static-libgcc -static-libstdc++ -s)
# mingw-w64's GCC 12 warns of an overlap in std::string's operator+ that
# cannot happen (GCC bug 105329) wherever a string is built from a literal
# and another string.
add_compile_options(-Wno-restrict)
