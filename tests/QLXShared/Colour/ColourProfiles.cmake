# Colour profiles, colour spaces and chromatic adaptation; the test profiles
# are made in memory with LittleCMS.
foreach(suite ICCProfileTest CIEXYZTest ColorSpaceTest ChromaticAdaptationTest)
  vk_add_gtest(NAME ${suite}
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/${suite}.cpp" "${CMAKE_CURRENT_LIST_DIR}/TestProfiles.cpp"
    LIBS QLXShared PkgConfig::LCMS2
    LABELS unit)
endforeach()
vk_add_gtest(NAME ColourMethodsTest SOURCES "${CMAKE_CURRENT_LIST_DIR}/ColourMethodsTest.cpp" LIBS QLXShared LABELS unit)
