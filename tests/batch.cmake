wextil_add_test(batch_tests
  SOURCES batch/LevelTree.cpp batch/BatchRunTest.cpp batch/ConvertCommandTest.cpp
    batch/OutputFileTest.cpp
  LIBS wextil_run)
target_compile_definitions(batch_tests PRIVATE
  WEXTIL_CONVERT_PATH="$<TARGET_FILE:wextil-convert>")
add_dependencies(batch_tests wextil-convert)
