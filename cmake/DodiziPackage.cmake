# The Debian package (`cpack -G DEB` in the build folder): the installed
# application only. Its dependencies are what dpkg-shlibdeps finds for the
# linked libraries, plus the run-time packages that are loaded rather than
# linked: the web engine's process, the speech service and the media plugins.
set(CPACK_PACKAGE_NAME dodizi)
set(CPACK_PACKAGE_VENDOR "Dodizi")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "e-library client for schools")
set(CPACK_PACKAGE_DESCRIPTION
    "Pupils and teachers sign in to their school's server and find the e-books,\naudio, video, web pages, documents, links and learning tools assigned to them\non a bookshelf, download them for reading offline and keep their highlights,\nnotes and reading progress in step with the server.")
set(CPACK_PACKAGE_CONTACT "${DODIZI_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
# The application's component alone: the demo server stays out of the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};dodizi;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, speech-dispatcher, speech-dispatcher-espeak-ng, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-pulseaudio, qt6-image-formats-plugins")

include(CPack)
