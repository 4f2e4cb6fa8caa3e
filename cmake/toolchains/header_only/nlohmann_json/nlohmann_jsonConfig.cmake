include(${CMAKE_CURRENT_LIST_DIR}/../stage.cmake)
panel_stage_headers(nlohmann_json nlohmann nlohmann_json::nlohmann_json)
