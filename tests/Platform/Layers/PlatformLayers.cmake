vk_add_gtest(NAME PlatformLayersGeometryTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LayerGeometryTest.cpp"
  LIBS PlatformLayers
  LABELS unit)

vk_add_gtest(NAME PlatformLayersRenderTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LayerRenderTest.cpp"
  LIBS PlatformLayers
  LABELS "unit;ui"
  GUI)

vk_add_gtest(NAME PlatformLayersAnimationTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LayerAnimationTest.cpp"
  LIBS PlatformLayers
  LABELS unit)

vk_add_gtest(NAME PlatformLayersHostTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LayerHostWidgetTest.cpp"
  LIBS PlatformLayers
  LABELS "ui;x11"
  GUI)

vk_add_gtest(NAME PlatformLayersThreadCheckTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LayerThreadCheckTest.cpp"
  LIBS PlatformLayers
  LABELS "unit;ui"
  GUI)

vk_add_gtest(NAME PlatformLayersRenderCacheTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LayerRenderCacheTest.cpp"
  LIBS PlatformLayers
  LABELS "unit;ui"
  GUI)

vk_add_gtest(NAME PlatformLayersHitIndexTest
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/LayerHitIndexTest.cpp"
  LIBS PlatformLayers
  LABELS unit)
