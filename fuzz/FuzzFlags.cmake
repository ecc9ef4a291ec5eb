# Compile flags of the fuzz build, for the library and the targets alike.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TANGLETHORNE_FUZZ needs clang (libFuzzer), e.g. -DCMAKE_CXX_COMPILER=clang++-16")
endif()
# clang 14-16 report __cpp_concepts as 201907, and libstdc++ 12 then hides
# std::expected; their concepts are complete enough for it.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-builtin-macro-redefined>
                    $<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts>
                    $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>)
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
