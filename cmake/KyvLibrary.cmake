# kyv_kit_library(): the shared kit in app/kit/, standing on the platform layer only.
function(kyv_kit_library)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/kit/*.cpp)
  add_library(kyv_kit STATIC ${sources})
  target_include_directories(kyv_kit PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(kyv_kit PUBLIC kyv_platform)
endfunction()

# kyv_component_library(dir): one static library per component folder, from every .cpp directly
# in that folder, standing on the kit. Only platform/ sees SDL and Cairo.
function(kyv_component_library dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  set(lib kyv_${dir})
  if(sources)
    add_library(${lib} STATIC ${sources})
  else()
    add_library(${lib} STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC kyv_kit)
endfunction()

# kyv_sibling_set(libs...): the one place where libraries may refer to each other in a cycle:
# the components that hold sibling pointers and call each other's methods directly.
function(kyv_sibling_set)
  foreach(lib ${ARGN})
    set(others ${ARGN})
    list(REMOVE_ITEM others ${lib})
    target_link_libraries(${lib} PUBLIC ${others})
    set_target_properties(${lib} PROPERTIES LINK_INTERFACE_MULTIPLICITY 4)
  endforeach()
endfunction()

# kyv_test_suite(dir): one GoogleTest executable per folder under tests/.
function(kyv_test_suite dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(exe kyv_tests_${dir})
  add_executable(${exe} ${sources} ${CMAKE_CURRENT_SOURCE_DIR}/TestEnvironment.cpp)
  target_link_libraries(${exe} PRIVATE ${KYV_COMPONENT_LIBS} kyv_platform GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${exe} PRIVATE
    KYV_TEST_PROGRAM_DIR="${KYV_PROGRAM_DIR}"
    KYV_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KYV_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KYV_TEST_CONFIG_DIR="${CMAKE_BINARY_DIR}/test-config/${dir}")
  # Every suite may run the headless runner: it is built first, so a missing runner fails a test.
  add_dependencies(${exe} program_folder kyv-headless)
  gtest_discover_tests(${exe}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 600)
endfunction()
