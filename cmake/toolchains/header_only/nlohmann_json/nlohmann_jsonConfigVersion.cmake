include(${CMAKE_CURRENT_LIST_DIR}/../version.cmake)
panel_header_version(/usr/include/nlohmann/detail/abi_macros.hpp NLOHMANN_JSON_VERSION)
