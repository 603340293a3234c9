#pragma once
// Internal to QLXShared: the info keys of the running program, those of its
// bundle (plat::Bundle::main(): the Info.plist in the resource folder over
// the values compiled in).
//
// Threads: stateless; any thread, also during load.
#include <QtCore/QString>
#include <QtCore/QVariantMap>

class MainBundleInfo
{
public:
    MainBundleInfo() = delete;

    static QString infoPlistPath();
    static QVariantMap infoDictionary();
};
