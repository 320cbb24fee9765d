# The Debian package: `cpack -G DEB` in a build folder packs what
# `cmake --install` installs, under /usr. Its dependencies are read from the
# shared libraries the programs actually link (dpkg-shlibdeps).
set(KOVRA_PACKAGE_MAINTAINER "Kovra developers <kovra@example.org>" CACHE STRING
  "Maintainer named in the Debian package (name and e-mail address)")

set(CPACK_PACKAGE_NAME kovra)
set(CPACK_PACKAGE_VENDOR "${KOVRA_MAKER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo captioning and upload for press photographers")
# Lines of the package's long description, wrapped as Debian shows them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kovra loads JPEG photos into a grid of thumbnails, where the photographer"
  "ticks some and captions them in English and Russian at once: headline,"
  "caption, keywords, place, instructions, copyright, country, category and"
  "date. It writes the captions into the files as IPTC, XMP and Exif, readable"
  "by every other tool, and uploads the ticked photos to the agency's FTP"
  "server under its naming scheme, to other FTP servers and to the Zentaro"
  "digital-asset-management service."
  ""
  "kovra-cli shows and sets the same fields from the command line.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders as Debian wants them whatever the umask of the one who packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KOVRA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's own Russian texts (standard buttons and the like).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)

include(CPack)

# The package built from this build folder, checked as CI checks it: lintian
# without errors, then unpacked into a temporary root where the programs, the
# desktop entry, the metainfo, the icons, the catalogue and the manual pages
# must be found.
if(KOVRA_BUILD_TESTS AND KOVRA_BUILD_UI)
  add_test(NAME package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tools/check_package.sh --build ${PROJECT_BINARY_DIR})
  set_tests_properties(package PROPERTIES LABELS package TIMEOUT 900)
endif()
