#pragma once
// Internal to QLXShared: the info keys of the running program, read from the
// XML property list "Info.plist" in the program's resource folder,
// "<program folder>/../share/<program file name>/Info.plist" (for the
// application: share/vortiq-kelvane/Info.plist). Only the top-level
// dictionary is read: texts, numbers and booleans as values, other values
// as present but empty. A missing or unreadable file gives no keys.
//
// Stateless; any thread, also during load (the file is read on every call).
#include <QtCore/QString>
#include <QtCore/QVariantMap>

class MainBundleInfo
{
public:
    MainBundleInfo() = delete;

    static QString infoPlistPath();
    static QVariantMap infoDictionary();
    // The same reading for a given file (for tools and tests).
    static QVariantMap readInfoPlist(const QString &path);
};
