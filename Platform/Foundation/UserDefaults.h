#pragma once
// Settings: values by key, looked up in three domains in this order:
//   1. the argument domain: "-key value" pairs of the command line;
//   2. the persistent domain: what setObject() stored, kept in a file;
//   3. the registered domain: the defaults the program registers at start.
// Values are property-list values (texts, numbers, booleans, data, dates,
// arrays and dictionaries of them); anything else is refused.
//
// The settings file. The persistent domain is saved as an XML property list
// (see PropertyListCodec.h; dates keep their milliseconds) at
//   $XDG_CONFIG_HOME/Vortiq Kelvane/<domain name>.plist
// (the bundle's settings folder, plat::Bundle::settingsFolder(); characters
// other than letters, digits, blank, '.', '_', '+' and '-' in the domain name
// become '_'). Every write replaces the file atomically (a complete temporary
// file renamed over it, written unbuffered so that a short write is caught):
// a write that fails leaves the old file as it was and the changes pending.
// Changes are saved shortly after they are made (coalescing bursts), when the
// object is destroyed, and by synchronize().
// Saving merges: keys changed here win; other keys keep what is in the file,
// so two processes changing different keys do not undo each other.
// synchronize() saves at once and reads back what other processes changed in
// the file, notifying observers of those keys. A file that cannot be read as a
// dictionary is never overwritten: it is renamed aside to
// "<name>.plist.damaged-<UTC time>" (with a warning) and the settings go on
// without it.
//
// The in-memory variant (Storage::InMemory) has the same domains and lookup
// but no file: for tests and volatile settings.
//
// Observation: UserDefaults is an Observable whose keys are the settings keys:
// observe("key", …) reports old and new values when the key is set or removed
// here, when registration changes its effective value, and when
// synchronize() reads a change from the file. Observers are called on the
// thread that made the change. valueForKey/setValueForKey are objectForKey/
// setObject, so key paths and bindings reach settings by name.
//
// Typed getters read what is there leniently, as callers expect of settings:
// integerForKey of a numeric text gives its number, boolForKey of "YES",
// "true" or a non-zero number is true, absent keys give 0, false, empty.
//
// Threads: every member may be called from any thread; the domains are
// guarded by a mutex of the object (never held while observers run, nor
// while a file is read or written). Settings files are read and written on
// one serial queue, "plat.userdefaults.file", shared by every object;
// synchronize() and the destructor wait for it, holding no lock.
#include "PlatformFoundationExport.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

namespace plat {

PLAT_FOUNDATION_EXPORT extern const QString kUserDefaultsErrorDomain;
enum UserDefaultsError : qint64 {
    kUserDefaultsInvalidValueError = 1, // a value with no property-list form
    kUserDefaultsReadError = 2, // the settings file exists but cannot be read
    kUserDefaultsWriteError = 3, // the settings file cannot be written
};

class PLAT_FOUNDATION_EXPORT UserDefaults : public Observable
{
public:
    enum class Storage { Persistent, InMemory };

    // domainName names the settings file; arguments is a command line whose
    // first entry (the program) is skipped.
    explicit UserDefaults(const QString &domainName, Storage storage = Storage::Persistent,
                          const QStringList &arguments = {});
    ~UserDefaults() override;

    // The application's settings: the domain is the bundle's name
    // (plat::Bundle::main().name(), "Vortiq Kelvane"), the argument domain
    // that of the process's command line (processArguments()). Made on first
    // use, which may be while the libraries load, before the QCoreApplication
    // exists; pending changes are saved when the QCoreApplication is
    // destroyed (a program without one calls synchronize() before it ends).
    static UserDefaults &standardUserDefaults();

    // The command line this process was started with (/proc/self/cmdline),
    // also before any QCoreApplication exists; the QCoreApplication's
    // arguments when /proc cannot be read.
    static QStringList processArguments();

    const QString &domainName() const;
    bool isPersistent() const;
    // The settings file; empty for the in-memory variant.
    QString filePath() const;

    // --- Reading ----------------------------------------------------------
    QVariant objectForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    float floatForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;

    // Every key of the three domains with the value that lookup finds.
    QVariantMap dictionaryRepresentation() const;
    QVariantMap argumentDomain() const;

    // --- Writing ----------------------------------------------------------
    // Stores value in the persistent domain; an invalid QVariant removes the
    // key. False with *error for a value that is not a property-list value.
    bool setObject(const QVariant &value, const QString &key, ErrorPtr *error = nullptr);
    void setInteger(qint64 value, const QString &key);
    void setDouble(double value, const QString &key);
    void setFloat(float value, const QString &key);
    void setBool(bool value, const QString &key);
    void removeObjectForKey(const QString &key);

    // Adds to the registered domain (replacing values registered before for
    // the same keys). False with *error when a value is not a property-list
    // value; nothing is registered then.
    bool registerDefaults(const QVariantMap &defaults, ErrorPtr *error = nullptr);

    // Saves pending changes now and reads back changes other processes made
    // to the file. False with *error when the file cannot be read or written
    // (the changes stay pending for the next attempt). Always true in memory.
    bool synchronize(ErrorPtr *error = nullptr);

    // --- Key-value access (Observable) --------------------------------------
    QVariant valueForKey(const QString &key, ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, ErrorPtr *error = nullptr) override;

    // The argument domain of a command line (first entry skipped): "-key value"
    // pairs; values that read as integers, reals, YES/NO/true/false become
    // numbers and booleans, everything else stays text.
    static QVariantMap parseArguments(const QStringList &arguments);

private:
    class State;
    static void saveStandardAtExit();
    void announceAndApply(const QStringList &keys, const std::function<void()> &apply);

    std::shared_ptr<State> m_state;
};

} // namespace plat
