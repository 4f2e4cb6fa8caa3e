# The live panel's threads under ThreadSanitizer: its sources and tests built
# again, instrumented (the core, the renderer and the modules run on the panel
# thread only and stay as they are).
if(TARGET panelhost_serve AND NOT PANEL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  file(GLOB tsan_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
  # The scenario tests replay minutes of flight, far too slow instrumented; the
  # panel thread they drive is the one the other tests run here.
  list(FILTER tsan_tests EXCLUDE REGEX "scenario_test\\.cpp$")
  file(GLOB tsan_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/serve/src/*.cpp)
  add_executable(serve_tsan_tests ${tsan_tests} ${tsan_sources}
                 ${PROJECT_BINARY_DIR}/host/serve/assets.cpp
                 ${PROJECT_BINARY_DIR}/host/serve/builtin_screens.cpp)
  set_source_files_properties(${PROJECT_BINARY_DIR}/host/serve/assets.cpp
                              ${PROJECT_BINARY_DIR}/host/serve/builtin_screens.cpp
                              PROPERTIES GENERATED ON)
  add_dependencies(serve_tsan_tests panelhost_serve)
  # Asio fences are not seen by the sanitizer; GCC says so for each one.
  target_compile_options(serve_tsan_tests PRIVATE -fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  target_link_options(serve_tsan_tests PRIVATE -fsanitize=thread)
  target_include_directories(serve_tsan_tests PRIVATE ${PROJECT_SOURCE_DIR}/host/serve/include
                             ${PROJECT_SOURCE_DIR}/host/serve/src)
  find_package(Boost 1.74 REQUIRED)
  pkg_check_modules(SERVE_TSAN_DEPS REQUIRED IMPORTED_TARGET libpng libdeflate cairo libqrencode)
  target_link_libraries(serve_tsan_tests PRIVATE panelhost_render panelhost_core Boost::headers
                        PkgConfig::SERVE_TSAN_DEPS GTest::gtest GTest::gtest_main)
  target_compile_definitions(serve_tsan_tests PRIVATE BOOST_BEAST_USE_STD_STRING_VIEW
                             BOOST_ASIO_NO_DEPRECATED PANEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # A gauge of one's own, from the test modules.
  add_dependencies(serve_tsan_tests fixture_unknown)
  set_target_properties(serve_tsan_tests PROPERTIES ENABLE_EXPORTS ON)
  get_property(tsan_deliverables GLOBAL PROPERTY PANEL_DELIVERABLES)
  foreach(d IN LISTS tsan_deliverables)
    add_dependencies(serve_tsan_tests gauge_${d})
  endforeach()
  add_test(NAME serve_tsan COMMAND serve_tsan_tests)
  set_tests_properties(serve_tsan PROPERTIES
    ENVIRONMENT "PANELHOST_MODULE_DIR=${PANEL_MODULE_DIR};TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
    TIMEOUT 300)
endif()
