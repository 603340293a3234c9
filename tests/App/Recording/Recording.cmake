# The recording controller's series queue: series shapes, cancellation, order
# and the main thread's rule, with real threads and time-outs.
vk_add_gtest(NAME RecordingSuperQueueTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/SuperQueueTest.cpp"
  LIBS VortiqKelvaneApp
  LABELS unit
  TIMEOUT 180)
