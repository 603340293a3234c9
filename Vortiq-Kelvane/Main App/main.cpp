// Entry point of the application.
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

#include <cstdio>
#include <cstring>

extern "C" {
const char *QLXShared_version();
const char *QLXSharedModern_version();
const char *QLXAVFoundation_version();
const char *VortiqAudioCapture_version();
const char *QLXSharedEditing_version();
}

namespace {

void printVersions()
{
    std::printf("Vortiq Kelvane %s\n", VK_APP_VERSION);
    std::printf("  QLXShared %s\n", QLXShared_version());
    std::printf("  QLXSharedModern %s\n", QLXSharedModern_version());
    std::printf("  QLXAVFoundation %s\n", QLXAVFoundation_version());
    std::printf("  VortiqAudioCapture %s\n", VortiqAudioCapture_version());
    std::printf("  QLXSharedEditing %s\n", QLXSharedEditing_version());
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            printVersions();
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vortiq Kelvane"));
    QApplication::setApplicationVersion(QStringLiteral(VK_APP_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vortiq Kelvane"));
    window.resize(960, 600);
    window.show();
    return QApplication::exec();
}
