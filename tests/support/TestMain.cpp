// Main program of every test suite: a Qt application object on the main
// thread, so code that posts to the main event loop works as in the
// application. Tests spin that loop with vktest::waitUntil().
#include <gtest/gtest.h>

#ifdef VK_TEST_GUI
#include <QtWidgets/QApplication>
using VkTestApplication = QApplication;
#else
#include <QtCore/QCoreApplication>
using VkTestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    VkTestApplication app(argc, argv);
    VkTestApplication::setApplicationName(QStringLiteral("Vortiq Kelvane Tests"));
    return RUN_ALL_TESTS();
}
