# Each transition kind drawing 1920 x 1080 frames on its own (draw + glFinish),
# beside ffmpeg's xfade on two 1920 x 1080 streams in the same run.
vk_add_benchmark(NAME TransitionRenderBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/TransitionRenderBenchmark.cpp"
  LIBS QLXSharedEditing GUI)
