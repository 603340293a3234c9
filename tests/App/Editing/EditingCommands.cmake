# The editor's commands on real recordings (ffmpeg movies): cut, copy, paste
# and delete through the X clipboard (read back by a second X client,
# EditorClipboardPeer), time-span cuts and the media reset. The X server's
# clipboard is shared by every test program on it: the programs that use it
# hold the x11_clipboard lock (tests/CMakeLists.txt).
add_executable(EditorClipboardPeer "${CMAKE_CURRENT_LIST_DIR}/ClipboardPeer.cpp")
vk_target_defaults(EditorClipboardPeer)
target_link_libraries(EditorClipboardPeer PRIVATE Qt6::Gui)
set_target_properties(EditorClipboardPeer PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")

vk_add_gtest(NAME EditorModelCommandsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/EditorModelCommandsTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit x11 media
  GUI
  OWN_TARGET
  TIMEOUT 300)
add_dependencies(EditorModelCommandsTest EditorClipboardPeer)
target_compile_definitions(EditorModelCommandsTest PRIVATE
  VK_CLIPBOARD_PEER="$<TARGET_FILE:EditorClipboardPeer>")

# The same commands in a real editing window (the real scene on Mesa and the
# real timeline): modes and their effect on the scene, shape creation, trims,
# ripple delete, selection and zoom, messages and the outline.
vk_add_gtest(NAME EditingCommandsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/EditingCommandsTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS ui x11 media gl
  GUI
  OWN_TARGET
  TIMEOUT 300)
