# The Debian package, made by CPack from the install rules: cpack -G DEB in the build folder
# writes triplane_<version>_<architecture>.deb.
set(TRIPLANE_PACKAGE_MAINTAINER "triplane maintainers <maintainers@users.noreply.c-seed-a0e80256.example>"
  CACHE STRING "The Maintainer line of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME triplane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TRIPLANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "exact viewer and converter for three-plane PC pictures")
set(CPACK_PACKAGE_DESCRIPTION [=[
triplane shows pictures of an old PC picture format (a 522-byte header, then
run-length-coded rows of three bit planes, by convention *.tpi) as the PC it
was written for did: on an emulated EGA/VGA colour or CGA monochrome display,
drawn row by row, until a key is pressed. The screen is shown in a window
(SDL2), in the terminal (kitty graphics, sixel, or Unicode block symbols), or
kept in memory and written as a PNG.

triplane-convert turns such pictures into PNGs (the whole picture, or exactly
the viewer's screen, at any thumbnail size) and PNGs into pictures (dithered
to the display's colours), and tells what is in a file and where it is
damaged.

The package registers the picture type with the desktop, opens pictures from
the file manager in the viewer and gives them thumbnails.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRIPLANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs link (dpkg-shlibdeps), and what reads the files for the
# desktop: their triggers update the MIME and desktop databases whenever a package adds or
# removes such a file, so the package needs no scripts of its own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "shared-mime-info, desktop-file-utils")

include(CPack)
