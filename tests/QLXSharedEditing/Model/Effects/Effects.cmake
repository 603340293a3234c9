# Effect ramps, effects and a segment's effects (fades, keyframes, splits, archives).
vk_add_gtest(NAME SegmentEffectsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SimpleEffectRampTest.cpp" "${CMAKE_CURRENT_LIST_DIR}/BasicEffectTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/BasicSegmentEffectsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/BasicSegmentEffectsThreadsTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/SegmentFrameViewTest.cpp"
  LIBS QLXSharedEditing
  LABELS unit
  TIMEOUT 60)

# ThreadSanitizer build of the threaded effect reads and of the groups edited
# from several threads: the segment base, its effects, the groups and their
# track index, the model lock and the drag state compiled into the test
# program with -fsanitize=thread, the keyframe containers they derive from as
# well; the rest of the editing library, Qt and GoogleTest uninstrumented. It
# links the editing library's interposable copy, so the program's definitions
# also serve the library's own calls and the model lock is one. The keyframe
# containers' calls among themselves inside the modern library stay that
# library's own (it has no interposable copy); calls reaching them from the
# editing library or the program are the program's.
set(VK_SEGMENT_TSAN_MODEL "${PROJECT_SOURCE_DIR}/QLXSharedEditing/Source/Model")
file(GLOB VK_SEGMENT_TSAN_SOURCES CONFIGURE_DEPENDS
  "${VK_SEGMENT_TSAN_MODEL}/BasicSegment*.cpp"
  "${VK_SEGMENT_TSAN_MODEL}/GroupSegment*.cpp"
  "${VK_SEGMENT_TSAN_MODEL}/Effects/*.cpp")
list(APPEND VK_SEGMENT_TSAN_SOURCES
  "${VK_SEGMENT_TSAN_MODEL}/ModelLock.cpp"
  "${VK_SEGMENT_TSAN_MODEL}/ContentHash.cpp"
  "${VK_SEGMENT_TSAN_MODEL}/Segment.cpp"
  "${VK_SEGMENT_TSAN_MODEL}/SegmentArchiveValues.cpp"
  "${VK_SEGMENT_TSAN_MODEL}/SegmentCollection.cpp"
  "${VK_SEGMENT_TSAN_MODEL}/SegmentGroupLink.cpp"
  "${VK_SEGMENT_TSAN_MODEL}/SegmentMarker.cpp"
  "${PROJECT_SOURCE_DIR}/QLXSharedEditing/Source/Dragging/SegmentDragState.cpp")
# The keyframe containers the effects derive from, instrumented too (their
# reference counts and frees must be seen on both sides).
file(GLOB VK_SEGMENT_TSAN_KEYFRAMING CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/QLXSharedModern/Keyframing/*.cpp"
  "${PROJECT_SOURCE_DIR}/QLXSharedModern/PropertyAnimation/*Interpolator*.cpp")
list(APPEND VK_SEGMENT_TSAN_SOURCES ${VK_SEGMENT_TSAN_KEYFRAMING})
vk_add_tsan_gtest(NAME SegmentEffectsTsanTest
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/BasicSegmentEffectsThreadsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../GroupSegmentThreadsTest.cpp"
    ${VK_SEGMENT_TSAN_SOURCES}
    "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp"
  INTERPOSE QLXSharedEditing
  LIBS GTest::gtest Threads::Threads)
