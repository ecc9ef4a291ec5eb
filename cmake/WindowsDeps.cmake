# Dependencies of the Windows cross build: the static libraries that
# scripts/windows-deps.sh builds into MINGW_DEPS_PREFIX, and simdjson compiled
# from the single-header amalgamation of Debian's source package.
set(SIMDJSON_SOURCE_DIR "" CACHE PATH "Folder with simdjson's single-header simdjson.cpp and simdjson.h")
if(NOT EXISTS "${SIMDJSON_SOURCE_DIR}/simdjson.cpp")
  message(FATAL_ERROR "SIMDJSON_SOURCE_DIR must hold simdjson.cpp (scripts/windows-deps.sh prints it)")
endif()

find_package(ZLIB REQUIRED)                       # before libzip: its package needs ZLIB::ZLIB
find_package(CURL CONFIG REQUIRED)                # CURL::libcurl, carries CURL_STATICLIB
find_package(libzip CONFIG REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
# A static libcrypto needs these system libraries, which FindOpenSSL leaves out.
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 bcrypt)

add_library(simdjson STATIC "${SIMDJSON_SOURCE_DIR}/simdjson.cpp")
target_include_directories(simdjson SYSTEM PUBLIC "${SIMDJSON_SOURCE_DIR}")
target_compile_options(simdjson PRIVATE -O2)
add_library(simdjson::simdjson ALIAS simdjson)

# nlohmann/json is header-only and the same for every target: Debian's copy
# (nlohmann-json3-dev) serves, through a folder holding only it, so that no
# other host header can reach the cross compiler.
find_path(TT_NLOHMANN_JSON_HOST_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY "${TT_NLOHMANN_JSON_HOST_DIR}/nlohmann" DESTINATION "${CMAKE_BINARY_DIR}/nlohmann_json/include")
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/nlohmann_json/include")
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# The tests' HTTP(S) servers: cpp-httplib, split and built by the deps script.
# Same target name as pkg-config gives on Linux, so tests/ and bench/ need no
# Windows branch.
find_path(TT_HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
find_library(TT_HTTPLIB_LIBRARY NAMES libcpp-httplib.a cpp-httplib REQUIRED)
add_library(PkgConfig::HTTPLIB STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::HTTPLIB PROPERTIES
  IMPORTED_LOCATION "${TT_HTTPLIB_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${TT_HTTPLIB_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS "CPPHTTPLIB_OPENSSL_SUPPORT;CPPHTTPLIB_ZLIB_SUPPORT"
  INTERFACE_LINK_LIBRARIES "OpenSSL::SSL;OpenSSL::Crypto;ZLIB::ZLIB;ws2_32;crypt32;cryptui")

# Test programs run under Wine: list their tests when ctest starts, not as a
# build step (which would need Wine while building).
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
