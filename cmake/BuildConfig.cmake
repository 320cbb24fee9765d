# Values that differ between the builds an agency hands out: they live in the
# CMake cache and reach the code through one generated header, never as
# literals in the sources.
set(KOVRA_AGENCY_URL "" CACHE STRING "FTP host of the built-in agency upload target")
set(KOVRA_AGENCY_PORT "" CACHE STRING "FTP port of the built-in agency upload target")
set(KOVRA_AGENCY_USER "" CACHE STRING "FTP user of the built-in agency upload target")
set(KOVRA_AGENCY_PASSWORD "" CACHE STRING "FTP password of the built-in agency upload target")
set(KOVRA_AGENCY_PROTOCOL "ftp" CACHE STRING
  "Protocol of the built-in agency upload target: ftp, ftps, ftps-implicit or sftp")
if(NOT KOVRA_AGENCY_PROTOCOL MATCHES "^(ftp|ftps|ftps-implicit|sftp)$")
  message(FATAL_ERROR "KOVRA_AGENCY_PROTOCOL must be ftp, ftps, ftps-implicit or sftp")
endif()
set(KOVRA_MAKER "Kovra developers" CACHE STRING "Maker shown in the About box")
set(KOVRA_CONTACT "" CACHE STRING "Contact shown in the About box")

# Keys of the configuration file's encrypted section and the constants of the
# scrambled text form. Files written by a build with other values cannot be
# read by this one.
set(KOVRA_SHORT_PASSPHRASE "q7Lm2Vx9Tr4Kp8Zd" CACHE STRING
  "Short pass phrase of the settings cipher (16 printable ASCII characters)")
set(KOVRA_LONG_PASSPHRASE "Hw3nF8rQ2jYc6Ub1Ts9Ge5Ka7Mx4Pd0Vz2" CACHE STRING
  "Long pass phrase of the version-2 settings key (34 printable ASCII characters)")
set(KOVRA_SCRAMBLE_OFFSET "57" CACHE STRING "Offset of the scrambled text form (0-255)")
set(KOVRA_SCRAMBLE_MASKS "163;29;214;90;117" CACHE STRING
  "The five masks of the scrambled text form (0-255 each, a CMake list)")

function(kovra_check_passphrase name length)
  string(LENGTH "${${name}}" actual)
  if(NOT actual EQUAL length OR NOT "${${name}}" MATCHES "^[ -~]+$")
    message(FATAL_ERROR "${name} must be ${length} printable ASCII characters")
  endif()
endfunction()
kovra_check_passphrase(KOVRA_SHORT_PASSPHRASE 16)
kovra_check_passphrase(KOVRA_LONG_PASSPHRASE 34)

function(kovra_check_byte name value)
  if(NOT value MATCHES "^[0-9]+$" OR value GREATER 255)
    message(FATAL_ERROR "${name} must hold numbers from 0 to 255, not '${value}'")
  endif()
endfunction()
kovra_check_byte(KOVRA_SCRAMBLE_OFFSET "${KOVRA_SCRAMBLE_OFFSET}")
list(LENGTH KOVRA_SCRAMBLE_MASKS mask_count)
if(NOT mask_count EQUAL 5)
  message(FATAL_ERROR "KOVRA_SCRAMBLE_MASKS must be a list of five numbers")
endif()
foreach(mask IN LISTS KOVRA_SCRAMBLE_MASKS)
  kovra_check_byte(KOVRA_SCRAMBLE_MASKS "${mask}")
endforeach()
string(REPLACE ";" ", " KOVRA_SCRAMBLE_MASKS_C "${KOVRA_SCRAMBLE_MASKS}")

# The installed programs find the installed catalogues relative to their own
# folder, so that an installation still finds them when it is moved (a package
# unpacked into another root, a prefix copied elsewhere).
file(RELATIVE_PATH KOVRA_LOCALE_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LOCALEDIR})

# Every text value reaches the header as a C string of \x escapes, so quotes,
# backslashes and non-ASCII bytes in a value can never break the header.
function(kovra_c_string out value)
  string(HEX "${value}" hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  set(${out} "\"${escaped}\"" PARENT_SCOPE)
endfunction()
foreach(var KOVRA_AGENCY_URL KOVRA_AGENCY_PORT KOVRA_AGENCY_USER KOVRA_AGENCY_PASSWORD
    KOVRA_AGENCY_PROTOCOL KOVRA_MAKER KOVRA_CONTACT KOVRA_SHORT_PASSPHRASE KOVRA_LONG_PASSPHRASE
    KOVRA_LOCALE_FROM_BIN)
  kovra_c_string(${var}_C "${${var}}")
endforeach()

configure_file(${PROJECT_SOURCE_DIR}/cmake/kovra_build_config.h.in
  ${PROJECT_BINARY_DIR}/generated/kovra_build_config.h @ONLY)
