# Compile and link options of the project's own targets, carried by one
# interface target instead of global flags, so that third-party code built
# alongside (none today) and imported targets are left alone.
add_library(kovra_options INTERFACE)
target_compile_options(kovra_options INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wpedantic)
if(KOVRA_WERROR)
  target_compile_options(kovra_options INTERFACE -Werror)
endif()

if(KOVRA_SANITIZE)
  target_compile_options(kovra_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kovra_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(KOVRA_LIBFUZZER)
  # The fuzz build instruments the whole core for coverage and memory errors.
  target_compile_options(kovra_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  target_link_options(kovra_options INTERFACE -fsanitize=address,undefined)
endif()

# Every library, program and test of the project calls this once.
function(kovra_use_options target)
  target_link_libraries(${target} PRIVATE kovra_options)
endfunction()
