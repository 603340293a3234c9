# The editing window over a real recording (a movie made by ffmpeg, its
# project loaded and resolved) with the real scene and timeline on the test
# X server: opening, autosave read back, closing with threads posting,
# menu validation, playhead keys, and the list's edit button opening it in
# the application. Alone: the application case grabs the global shortcuts.
vk_add_gtest(NAME AppEditingWindowTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/EditingWindowTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS ui x11 media
  GUI
  RUN_SERIAL
  TIMEOUT 300)
