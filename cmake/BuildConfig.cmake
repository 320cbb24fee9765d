# Values that differ between the builds an agency hands out: they live in the
# CMake cache and reach the code through one generated header, never as
# literals in the sources.
set(KOVRA_AGENCY_URL "" CACHE STRING "FTP host of the built-in agency upload target")
set(KOVRA_AGENCY_PORT "" CACHE STRING "FTP port of the built-in agency upload target")
set(KOVRA_AGENCY_USER "" CACHE STRING "FTP user of the built-in agency upload target")
set(KOVRA_AGENCY_PASSWORD "" CACHE STRING "FTP password of the built-in agency upload target")
set(KOVRA_MAKER "Kovra developers" CACHE STRING "Maker shown in the About box")
set(KOVRA_CONTACT "" CACHE STRING "Contact shown in the About box")

configure_file(${PROJECT_SOURCE_DIR}/cmake/kovra_build_config.h.in
  ${PROJECT_BINARY_DIR}/generated/kovra_build_config.h @ONLY)
