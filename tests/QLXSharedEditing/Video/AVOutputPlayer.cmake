# The segment video player over numbered movies: encoding and interactive.
vk_add_gtest(NAME AVOutputPlayerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/AVOutputPlayerTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS media
  TIMEOUT 300)
# The player pool: reuse, expiry on an injected clock, claims from several threads.
vk_add_gtest(NAME QLXPlayerFactoryTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/QLXPlayerFactoryTest.cpp"
          "${CMAKE_CURRENT_LIST_DIR}/../AssetManager/MediaFixtures.cpp"
  LIBS QLXSharedEditing
  LABELS media
  TIMEOUT 180)
