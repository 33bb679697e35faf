find_package(GTest REQUIRED)
include(GoogleTest)

add_library(brinmoss_testhost STATIC host/mem_host.cpp host/fault_host.cpp)
target_link_libraries(brinmoss_testhost PUBLIC brinmoss_core)

add_executable(brinmoss_tests
  textio/value_text_test.cpp
  textio/channel_test.cpp
  textio/file_name_test.cpp
  textio/print_test.cpp
  textio/run_test.cpp
)
target_link_libraries(brinmoss_tests PRIVATE brinmoss_testhost brinmoss_posix
                      GTest::gtest GTest::gtest_main)
gtest_discover_tests(brinmoss_tests DISCOVERY_TIMEOUT 60)
