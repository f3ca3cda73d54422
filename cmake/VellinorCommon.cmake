# vellinor_common: what every target of the project is built with (the language standard,
# the warnings of the compiler in use, and the generated build settings header). Every
# library, program, test, benchmark and fuzzer links it.

configure_file(${PROJECT_SOURCE_DIR}/src/vellinor_config.h.in
               ${PROJECT_BINARY_DIR}/generated/vellinor_config.h @ONLY)

add_library(vellinor_common INTERFACE)
target_compile_features(vellinor_common INTERFACE cxx_std_20)
target_include_directories(vellinor_common INTERFACE ${PROJECT_BINARY_DIR}/generated)
target_compile_options(vellinor_common INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall -Wextra -Wpedantic>
    $<$<CXX_COMPILER_ID:MSVC>:/W4 /permissive- /utf-8>)
