# Third-party libraries. Everything found here is a system include, so
# warnings in their headers never fail our -Werror build.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Network OpenGL Svg Pdf)

pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample libavfilter)
# The same less the container and filter libraries, for our libraries that
# load those two at their first use.
pkg_check_modules(FFMPEG_CODECS REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale libswresample)
find_package(spdlog REQUIRED)

if(VK_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
# The benchmark programs are declared in every build (built on request).
find_package(benchmark REQUIRED)

pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse libpulse-simple)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-randr)
pkg_check_modules(XCB_INPUT REQUIRED IMPORTED_TARGET xcb xcb-xinput xcb-xtest xcb-record xcb-keysyms xkbcommon xkbcommon-x11 xcb-xkb xcb-xfixes)
pkg_check_modules(PCRE REQUIRED IMPORTED_TARGET libpcrecpp libpcre)
pkg_check_modules(XCB_POWER REQUIRED IMPORTED_TARGET xcb xcb-dpms xcb-screensaver)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
