# The Debian package of the reader, made by CPack (make package):
# build/packages/quillmar_VERSION_amd64.deb, of the "reader" component
# (dist/CMakeLists.txt): the programs, the sample issue, the desktop entry,
# the icons, the man pages and the docs. Its dependencies come from
# dpkg-shlibdeps. docs/PACKAGING.md lists what lintian says of it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmar)
set(CPACK_PACKAGE_VENDOR "Quillmar")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL reader)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME quillmar)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillmar developers <quillmar@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "disk-magazine reader, with issue 1 of Quillmar
Quillmar shows a disk magazine as a DOS PC of the 1990s did: a 640x480,
256-colour reader with a text-mode sound dialogue, a main menu over a
picture, articles paged in seven bitmap fonts, section menus and tracker
music, in a window. The package holds the reader, the sample issue (issue 1
of the Quillmar magazine) and qmpack, the editor's tool that builds an issue
from text files, a picture and three songs, checks it, and writes its web
edition and a static export.")
include(CPack)
