include(${CMAKE_CURRENT_LIST_DIR}/../version.cmake)
panel_header_version(/usr/include/CLI/Version.hpp CLI11_VERSION)
