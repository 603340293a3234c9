vk_add_benchmark(NAME AssetCachesBenchmark
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AssetCachesBenchmark.cpp"
  LIBS QLXSharedEditing)
