# The window in a real X server. The test command starts Xvfb when there is no
# display; listing the tests needs none.
wextil_add_test(gui_tests
  SOURCES gui/GuiMain.cpp gui/DialogExpectations.cpp gui/wextilFrameTest.cpp batch/LevelTree.cpp
  LIBS wextil_window
  PROPERTIES LABELS gui ENVIRONMENT NO_AT_BRIDGE=1)
if(WEXTIL_SANITIZE)
  # The toolkit's libraries keep caches until exit: the test binary reads the
  # suppressions in lsan.supp by default (LSAN_OPTIONS can still override them).
  target_compile_definitions(gui_tests PRIVATE
    WEXTIL_LSAN_SUPPRESSIONS="${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
endif()
