include(${CMAKE_CURRENT_LIST_DIR}/../stage.cmake)
panel_stage_headers(CLI11 CLI CLI11::CLI11)
