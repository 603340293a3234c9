#pragma once
// The running program as an application bundle: where its executable and its
// installed resources are, what its info keys say, and its per-user folders.
//
// Layout. The program is "<prefix>/bin/<program>"; its resources are in
// "<prefix>/share/vortiq-kelvane" (the resource folder, found relative to the
// executable's real path, so a symbolic link to the program finds the same
// folder). Test programs built into "<build>/tests" find the build's own
// "<build>/share/vortiq-kelvane". Auxiliary programs live beside the
// executable.
//
// Info keys. The build writes the file "Info.plist" (an XML property list)
// into the resource folder and compiles the same values in:
//   "CFBundleName"                "Vortiq Kelvane"
//   "CFBundleExecutable"          "vortiq-kelvane"
//   "CFBundleIdentifier"          "com.quillobrantex.Vortiq-Kelvane"
//   "CFBundleShortVersionString"  the project's version ("0.1.0")
//   "CFBundleVersion"             the build number
// infoDictionary() is the compiled-in values overlaid with the file's
// top-level entries (texts, numbers and booleans as values; dates, data,
// arrays and dictionaries as present but empty texts), so a missing or
// damaged file still leaves the program its name, identifier and versions.
// The file is read once, when the bundle is made.
//
// Folders. The per-user folders are named after the bundle's name (with '/'
// made '_'): applicationSupportFolder() "$XDG_DATA_HOME/Vortiq Kelvane",
// settingsFolder() "$XDG_CONFIG_HOME/Vortiq Kelvane", cachesFolder()
// "$XDG_CACHE_HOME/Vortiq Kelvane". They are worked out on every call (the
// environment may change) and never created here.
//
// Threads: a Bundle is immutable once made; main() is made on first use
// (thread-safe) and never destroyed, so any thread may use it, also while
// libraries are being loaded.
#include "PlatformBundleExport.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

namespace plat {

class PLAT_BUNDLE_EXPORT Bundle
{
public:
    // Info keys.
    static const QString kNameKey; // "CFBundleName"
    static const QString kExecutableKey; // "CFBundleExecutable"
    static const QString kIdentifierKey; // "CFBundleIdentifier"
    static const QString kShortVersionKey; // "CFBundleShortVersionString"
    static const QString kVersionKey; // "CFBundleVersion"
    static const QString kInfoFileName; // "Info.plist"

    // The running program's bundle.
    static const Bundle &main();

    // The bundle of the program at `executablePath` (for tools and tests);
    // its resources and info file are looked for as for the running one.
    explicit Bundle(const QString &executablePath);

    // The program file (symbolic links resolved); empty when unknown.
    const QString &executablePath() const { return m_executablePath; }
    // Its folder, without a trailing slash.
    QString executableFolder() const;
    // "<executable folder>/../share/vortiq-kelvane", cleaned.
    const QString &resourcePath() const { return m_resourcePath; }
    // "<resource folder>/<relativePath>" when something is there; empty otherwise.
    QString pathForResource(const QString &relativePath) const;
    // "<executable folder>/<name>", whether or not it exists.
    QString pathForAuxiliaryExecutable(const QString &name) const;
    // "<resource folder>/Info.plist".
    QString infoFilePath() const;

    const QVariantMap &infoDictionary() const { return m_info; }
    QVariant objectForInfoDictionaryKey(const QString &key) const;
    // The info texts; empty when the key is absent.
    QString name() const;
    QString executableName() const;
    QString identifier() const;
    QString shortVersion() const;
    QString version() const;

    QString applicationSupportFolder() const;
    QString settingsFolder() const;
    QString cachesFolder() const;
    // State that outlives a run but is no document and no setting:
    // $XDG_STATE_HOME (else ~/.local/state) with the bundle's name.
    QString stateFolder() const;

    // The values compiled into the program (the build's Info.plist).
    static QVariantMap builtInInfoDictionary();
    // The resource folder's path below the installation prefix
    // ("share/vortiq-kelvane").
    static QString builtInResourceFolder();

    // The top-level dictionary of an XML property list as described above;
    // empty when the file is missing or is not a property list of a dictionary.
    static QVariantMap readInfoFile(const QString &path);

private:
    QString m_executablePath;
    QString m_resourcePath;
    QVariantMap m_info;
};

} // namespace plat
