# The recent-recordings list over real recordings of movies made by ffmpeg:
# rows and thumbnails, the single label while loading, the contextual menu's
# items and actions (open and reveal through the desktop opener, locate,
# re-encode, share, use as preset), dragging movies out and deleting rows.
vk_add_gtest(NAME AppRecentRecordingsListTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/RecentRecordingsListTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS ui x11 media
  GUI
  TIMEOUT 240)
