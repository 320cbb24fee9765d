# kovra-cli: the photo model from the command line. It needs only the core,
# so it is built whether or not the Qt program is.
# One file per group of subcommands (app/cli_*.cpp) beside the entry point.
file(GLOB KOVRA_CLI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/cli_*.cpp)
add_executable(kovra-cli ${PROJECT_SOURCE_DIR}/app/kovra_cli.cpp ${KOVRA_CLI_SOURCES})
target_link_libraries(kovra-cli PRIVATE kovra_upload kovra_build_config nlohmann_json::nlohmann_json)
kovra_use_options(kovra-cli)
# Beside the build's root, where the tests look for it.
set_target_properties(kovra-cli PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
install(TARGETS kovra-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
