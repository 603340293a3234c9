# The editing window over a real recording (a movie made by ffmpeg, its
# project loaded and resolved) with the real scene and timeline on the test
# X server: opening, autosave read back, closing with threads posting,
# menu validation, playhead keys, and the list's edit button opening it in
# the application. The two cases that launch the application run alone: it
# grabs the global shortcuts and opens the sound devices, and the editor it
# opens must set itself up within fixed waits, which two busy runs beside
# it made it miss. The others only read the clipboard when they validate the
# paste command.
vk_add_gtest(NAME AppEditingWindowTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/EditingWindowTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS ui x11 media
  GUI
  RUN_SERIAL_MATCHING "InTheApplication|ARefusedRecording"
  TIMEOUT 300)
