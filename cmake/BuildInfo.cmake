# Turns build-time settings into a generated source file, compiled as its own
# object library so that one program can be linked several times with
# different settings (the tests build older and newer versions of it).
set(TT_BUILD_INFO_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/build_info.cpp.in")
set(TT_BUILD_INFO_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/../src")

# tt_add_build_info(<target> VERSION <text> MODDB_BASE <url> SELF_MODID <id>
#                   RELEASE_PUBKEY <PEM file, or empty for none>)
# Link <target> into every executable (it is not part of tanglethorne_lib).
function(tt_add_build_info target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION;MODDB_BASE;SELF_MODID;RELEASE_PUBKEY" "")
  set(TANGLETHORNE_VERSION "${arg_VERSION}")
  set(TANGLETHORNE_MODDB_BASE "${arg_MODDB_BASE}")
  set(TANGLETHORNE_SELF_MODID "${arg_SELF_MODID}")
  set(TT_RELEASE_PUBKEY_PEM "")
  if(arg_RELEASE_PUBKEY)
    if(NOT EXISTS "${arg_RELEASE_PUBKEY}")
      message(FATAL_ERROR "release public key: no such file: ${arg_RELEASE_PUBKEY}")
    endif()
    file(READ "${arg_RELEASE_PUBKEY}" TT_RELEASE_PUBKEY_PEM)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arg_RELEASE_PUBKEY}")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}.cpp")
  configure_file("${TT_BUILD_INFO_TEMPLATE}" "${out}" @ONLY)
  add_library(${target} OBJECT "${out}")
  target_include_directories(${target} PRIVATE "${TT_BUILD_INFO_INCLUDE}")
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

tt_add_build_info(tanglethorne_build_info
  VERSION "${TANGLETHORNE_VERSION}"
  MODDB_BASE "${TANGLETHORNE_MODDB_BASE}"
  SELF_MODID "${TANGLETHORNE_SELF_MODID}"
  RELEASE_PUBKEY "${TANGLETHORNE_RELEASE_PUBKEY}")
