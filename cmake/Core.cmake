# The core library: everything that works without a display. Each folder's
# sources are picked up by a glob so that a new unit needs no edit here.
find_package(PkgConfig REQUIRED)
find_package(JPEG REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)

file(GLOB KOVRA_CORE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/metadata/*.cpp
  ${PROJECT_SOURCE_DIR}/model/*.cpp
  ${PROJECT_SOURCE_DIR}/settings/*.cpp
  ${PROJECT_SOURCE_DIR}/upload/*.cpp)

add_library(kovra_core STATIC ${KOVRA_CORE_SOURCES})
target_include_directories(kovra_core PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(kovra_core PUBLIC
  JPEG::JPEG LibXml2::LibXml2 OpenSSL::Crypto CURL::libcurl nlohmann_json::nlohmann_json
  Threads::Threads)
