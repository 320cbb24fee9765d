# The layers that work without a display, one static library per folder. Each
# names what it links: a layer reaches only the layers below it (a test checks
# the includes), and third-party libraries are PRIVATE unless a public header
# of the layer exposes them. Sources are picked up by a glob so that a new
# unit needs no edit here.
find_package(PkgConfig REQUIRED)
find_package(JPEG REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)

# The values an agency build sets (see BuildConfig.cmake), for the few units
# that read them.
add_library(kovra_build_config INTERFACE)
target_include_directories(kovra_build_config INTERFACE ${PROJECT_BINARY_DIR}/generated)

function(kovra_layer name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  kovra_use_options(${name})
endfunction()

# Errors, byte streams, files, dates, text case, process facts, XML.
kovra_layer(kovra_base base)
target_link_libraries(kovra_base PUBLIC LibXml2::LibXml2  # base/kovra_xml.h hands out libxml2 types
  PRIVATE OpenSSL::Crypto)

kovra_layer(kovra_metadata metadata)
target_link_libraries(kovra_metadata PUBLIC kovra_base PRIVATE JPEG::JPEG)

kovra_layer(kovra_settings settings)
target_link_libraries(kovra_settings PUBLIC kovra_base PRIVATE OpenSSL::Crypto kovra_build_config)

kovra_layer(kovra_model model)
target_link_libraries(kovra_model PUBLIC kovra_metadata kovra_settings
  PRIVATE nlohmann_json::nlohmann_json)  # the template files are JSON

kovra_layer(kovra_upload upload)
# The outbox journal is an SQLite database (Debian's libsqlite3).
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(kovra_upload PUBLIC kovra_model
  PRIVATE CURL::libcurl OpenSSL::SSL nlohmann_json::nlohmann_json Threads::Threads
    kovra_build_config PkgConfig::SQLITE3)
