# The preset model: record, archive and file; manager; built-in presets;
# derived values; channel mapping; capabilities.
vk_add_gtest(NAME PresetArchiveTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetArchiveTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit x11
  TIMEOUT 120)

# One case runs a second process of the program, without root's power to
# pass the permission checks.
vk_add_gtest(NAME PresetManagerTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetManagerTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit x11
  TIMEOUT 240)

vk_add_gtest(NAME PresetDerivedTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetDerivedTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit x11
  TIMEOUT 120)

# Loads PulseAudio sources of its own (names unique to it).
vk_add_gtest(NAME PresetMappingTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetMappingTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit audio
  TIMEOUT 120)

vk_add_gtest(NAME PresetCatalogueTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetCatalogueTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit x11 media
  TIMEOUT 120
  PROCESS_PER_CASE)

# The settings views, driven by real events on the X server; one test loads a
# PulseAudio source of its own.
vk_add_gtest(NAME PresetViewsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetViewsTest.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS unit ui audio
  GUI
  TIMEOUT 180
  # The hint-sound preview plays on the default output.
  RESOURCE_LOCK pulse_default_output)

vk_add_gtest(NAME PresetOutputTabTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetOutputTabTest.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS unit ui
  GUI
  TIMEOUT 120)

vk_add_gtest(NAME PresetVideoTabTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetVideoTabTest.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS unit ui
  GUI
  TIMEOUT 120)

vk_add_gtest(NAME PresetTimerTabTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetTimerTabTest.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS unit ui
  GUI
  TIMEOUT 120
  PROCESS_PER_CASE)

# The file-name token editor: typing, drags and the clipboard through its
# token field, on the test X server (the clipboard and the focus are the
# server's, so no other test of the server runs beside them; a field's
# conversion to the dark panel style uses neither).
vk_add_gtest(NAME FileNameTokenEditorTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/FileNameTokenEditorTest.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS unit ui x11
  GUI
  RUN_SERIAL
  RUN_SERIAL_EXCEPT "^TokenFieldConversion\\."
  SERVER_BOUND)

# Splits the X server's output into two monitors (runs alone with the other
# tests that change the monitors, tests/CMakeLists.txt).
vk_add_gtest(NAME PresetTwoScreensTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetTwoScreensTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit x11
  TIMEOUT 120)

# The settings views drawn and compared with the committed pictures under
# tests/fixtures/presets/views. The views list the sound server's devices,
# which other tests add and remove (a longer name widens the simple view):
# no other test of the services runs beside them.
vk_add_gtest(NAME PresetPicturesTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetPicturesTest.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS unit ui
  GUI
  RUN_SERIAL
  SERVER_BOUND
  TIMEOUT 120)

# Where the settings views put their controls: the distances between their
# frames, measured on the X server.
vk_add_gtest(NAME PresetLayoutTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/PresetLayoutTest.cpp"
  LIBS VortiqKelvaneApp Qt6::Test
  LABELS unit ui
  GUI
  TIMEOUT 120)
