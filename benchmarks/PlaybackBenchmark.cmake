# A 1080p30 and a 1080p60 movie played with sound through the player, the
# due picture uploaded into a texture at each refresh, beside `ffmpeg`
# decoding the same movie; the same movies played through the project scene
# (OpenGL: the shared main's GUI application object); and the decoding
# worker's pace alone beside `ffmpeg` decoding the 1080p60 movie into BGRA.
vk_add_benchmark(NAME PlaybackBenchmark SOURCES "${CMAKE_CURRENT_LIST_DIR}/PlaybackBenchmark.cpp"
                 LIBS PlatformPlayback PlatformGL QLXSharedEditing GUI)
