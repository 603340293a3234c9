# The engine's own effects (graphic equaliser, dynamics processor, multiband
# compressor, delay) rendered offline.
vk_add_gtest(NAME PlatformEffectUnitsTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/EffectUnitsTest.cpp"
  LIBS PlatformAudio
  LABELS unit
  TIMEOUT 60)
