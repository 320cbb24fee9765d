# What `cmake --install` puts where, beside the programs and the compiled
# catalogues (installed by their own folders): the desktop entry, the icon,
# the AppStream metainfo, the manual pages and the package's documents, in the
# places GNUInstallDirs names.
set(KOVRA_APP_ID org.kovra.Kovra)
set(KOVRA_DATA ${PROJECT_SOURCE_DIR}/data)
set(KOVRA_GENERATED_DATA ${PROJECT_BINARY_DIR}/data)
# Named after the package, not after the project's display name.
set(KOVRA_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kovra)

# The changelog's top entry is this release: it must name the project's
# version, and its date is the release date the manual pages and the
# metainfo carry.
file(STRINGS ${KOVRA_DATA}/changelog release_lines REGEX "^kovra \\(|^ -- ")
list(GET release_lines 0 release_head)
list(GET release_lines 1 release_trailer)
if(NOT release_head MATCHES "^kovra \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/changelog must start with an entry for version ${PROJECT_VERSION}")
endif()
if(NOT release_trailer MATCHES ", ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "data/changelog: no date in '${release_trailer}'")
endif()
set(release_day ${CMAKE_MATCH_1})
set(release_year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} release_month)
if(release_month LESS 0)
  message(FATAL_ERROR "data/changelog: no month in '${release_trailer}'")
endif()
math(EXPR release_month "${release_month} + 1")
foreach(part release_day release_month)
  if(${${part}} LESS 10)
    set(${part} 0${${part}})
  endif()
endforeach()
set(KOVRA_RELEASE_DATE ${release_year}-${release_month}-${release_day})

# Compressed without a name or time stamp, so that two builds give the same
# bytes. target is the name of the compressed file, ending in ".gz".
find_program(KOVRA_GZIP gzip REQUIRED)
function(kovra_gzip source target)
  string(REGEX REPLACE "\\.gz$" "" plain ${target})
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}.tmp
    COMMAND ${KOVRA_GZIP} -9nf ${plain}.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${plain}.tmp.gz ${target}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(data_outputs)
set(manual_pages kovra-cli)
if(KOVRA_BUILD_UI)
  list(APPEND manual_pages kovra)
endif()
foreach(page ${manual_pages})
  configure_file(${KOVRA_DATA}/${page}.1.in ${KOVRA_GENERATED_DATA}/${page}.1 @ONLY)
  kovra_gzip(${KOVRA_GENERATED_DATA}/${page}.1 ${KOVRA_GENERATED_DATA}/${page}.1.gz)
  list(APPEND data_outputs ${KOVRA_GENERATED_DATA}/${page}.1.gz)
  install(FILES ${KOVRA_GENERATED_DATA}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

kovra_gzip(${KOVRA_DATA}/changelog ${KOVRA_GENERATED_DATA}/changelog.gz)
list(APPEND data_outputs ${KOVRA_GENERATED_DATA}/changelog.gz)
configure_file(${KOVRA_DATA}/copyright.in ${KOVRA_GENERATED_DATA}/copyright @ONLY)
install(FILES ${KOVRA_GENERATED_DATA}/copyright ${KOVRA_GENERATED_DATA}/changelog.gz
  DESTINATION ${KOVRA_INSTALL_DOCDIR})

add_custom_target(kovra_data ALL DEPENDS ${data_outputs})

if(KOVRA_BUILD_UI)
  install(FILES ${KOVRA_DATA}/${KOVRA_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  configure_file(${KOVRA_DATA}/${KOVRA_APP_ID}.metainfo.xml.in
    ${KOVRA_GENERATED_DATA}/${KOVRA_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${KOVRA_GENERATED_DATA}/${KOVRA_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

  set(icon_theme ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
  install(FILES ${KOVRA_DATA}/icons/${KOVRA_APP_ID}.svg DESTINATION ${icon_theme}/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${KOVRA_DATA}/icons/${KOVRA_APP_ID}-${size}.png
      DESTINATION ${icon_theme}/${size}x${size}/apps RENAME ${KOVRA_APP_ID}.png)
  endforeach()
endif()
