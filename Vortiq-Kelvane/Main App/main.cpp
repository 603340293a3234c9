// Entry point of the application.
#include "Platform/Bundle/Bundle.h"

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
    const plat::Bundle &bundle = plat::Bundle::main();
    std::printf("%s %s (%s)\n", qPrintable(bundle.name()), qPrintable(bundle.shortVersion()),
                qPrintable(bundle.version()));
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
    QApplication::setApplicationName(plat::Bundle::main().name());
    QApplication::setApplicationVersion(plat::Bundle::main().shortVersion());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vortiq Kelvane"));
    window.resize(960, 600);
    window.show();
    return QApplication::exec();
}
