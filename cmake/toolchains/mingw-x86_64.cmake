# Cross-compiling for Windows with MinGW-w64 (x86_64), posix threading variant
# (Debian packages g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PANEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PANEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PANEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PANEL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PANEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Header-only packages (nlohmann-json, CLI11) come from the build machine, with
# only their own headers on the include path.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/header_only/nlohmann_json)
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/header_only/CLI11)

# Programs carry their C++ and C runtimes, so they start without MinGW DLLs
# next to them (under wine as on Windows).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
