#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PropertyListCodec.h"
#include "Platform/Foundation/TextNumbers.h"
#include "Platform/Foundation/VariantNumber.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QSet>

#include <chrono>
#include <mutex>

namespace plat {

const QString kUserDefaultsErrorDomain = QStringLiteral("PlatUserDefaultsErrorDomain");

namespace {

// Changes made within this time of each other are saved together.
constexpr std::chrono::milliseconds kSaveDelay(250);

// Every settings file is read and written on this queue, one access at a
// time, so no lock is held while the disk works. Never destroyed: the save
// at exit uses it.
DispatchQueue &settingsFileQueue()
{
    static const auto *const queue = new std::shared_ptr<DispatchQueue>(
        DispatchQueue::createSerial(QStringLiteral("plat.userdefaults.file")));
    return **queue;
}

// Runs `block` on the settings file queue and waits for it.
void onSettingsFileQueue(const std::function<void()> &block)
{
    DispatchQueue &queue = settingsFileQueue();
    if (queue.isCurrent())
        block();
    else
        queue.sync(block);
}

// A file name made from a domain name: no separators, no leading dot.
QString safeFileName(const QString &domainName)
{
    QString name;
    name.reserve(domainName.size());
    for (const QChar c : domainName) {
        const bool allowed = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('.')
                             || c == QLatin1Char('_') || c == QLatin1Char('+') || c == QLatin1Char('-');
        name.append(allowed && c.unicode() < 0x80 ? c : QLatin1Char('_'));
    }
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name + QStringLiteral(".plist");
}

QVariant parseArgumentValue(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression real(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString lower = text.toLower();
    if (lower == QLatin1String("yes") || lower == QLatin1String("true"))
        return true;
    if (lower == QLatin1String("no") || lower == QLatin1String("false"))
        return false;
    if (integer.match(text).hasMatch()) {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        if (ok)
            return value;
    }
    if (real.match(text).hasMatch())
        return text.toDouble();
    return text;
}

double leadingReal(const QString &text)
{
    static const QRegularExpression prefix(
        QStringLiteral("^\\s*([+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?)"));
    const QRegularExpressionMatch match = prefix.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

ErrorPtr defaultsError(qint64 code, const QString &description, const QString &path = {})
{
    QVariantMap info {{kLocalizedDescriptionKey, description}};
    if (!path.isEmpty())
        info.insert(kFilePathErrorKey, path);
    return Error::make(kUserDefaultsErrorDomain, code, info);
}

} // namespace

// The domains and the file of one UserDefaults.
// Owned by: `mutex` (every non-const member below it). The file itself is
// read and written only on the settings file queue, never under `mutex`.
class UserDefaults::State : public std::enable_shared_from_this<State>
{
public:
    enum class FileState { Missing, Read, Damaged, Unreadable };

    State(QString domain, QString path, QVariantMap arguments)
        : domainName(std::move(domain))
        , filePath(std::move(path))
        , argumentDomain(std::move(arguments))
    {}

    mutable std::mutex mutex;
    const QString domainName;
    const QString filePath; // empty: in memory
    const QVariantMap argumentDomain;
    QVariantMap persistentDomain;
    QVariantMap registeredDomain;
    // Keys changed here since the last save, each with the number of its
    // latest change: a save clears only the keys that did not change again
    // while it wrote.
    QHash<QString, quint64> dirtyKeys;
    quint64 changeCount = 0;
    bool saveScheduled = false;

    QVariant lookup(const QString &key) const
    {
        auto it = argumentDomain.constFind(key);
        if (it != argumentDomain.constEnd())
            return it.value();
        it = persistentDomain.constFind(key);
        if (it != persistentDomain.constEnd())
            return it.value();
        return registeredDomain.value(key);
    }

    // Called with `mutex` held.
    void changed(const QString &key)
    {
        if (filePath.isEmpty())
            return;
        dirtyKeys.insert(key, ++changeCount);
        if (saveScheduled)
            return;
        saveScheduled = true;
        settingsFileQueue().after(kSaveDelay, [weak = weak_from_this()] {
            if (const auto state = weak.lock())
                state->saveScheduledChanges();
        });
    }

    // On the settings file queue.
    void saveScheduledChanges()
    {
        {
            std::lock_guard lock(mutex);
            saveScheduled = false;
        }
        savePending();
    }

    // On the settings file queue; `mutex` not held.
    void savePending()
    {
        {
            std::lock_guard lock(mutex);
            if (dirtyKeys.isEmpty())
                return;
        }
        ErrorPtr error;
        QVariantMap written;
        if (!writeMerged(written, &error))
            qWarning().noquote()
                << QStringLiteral("Settings \"%1\" not saved: %2").arg(domainName, error->localizedDescription());
    }

    // Loads the file into the persistent domain (at creation, before the
    // object is shared).
    void load()
    {
        QVariantMap contents;
        ErrorPtr error;
        const FileState state = readFile(contents, &error);
        if (state == FileState::Read)
            persistentDomain = contents;
        else if (state == FileState::Unreadable)
            qWarning().noquote() << error->localizedDescription();
    }

    // On the settings file queue; `mutex` not held. Writes the file's keys
    // merged with the keys changed here (these win), when something changed
    // here; `contents` becomes what the file holds. A failed write leaves the
    // old file as it was and the changes pending.
    bool writeMerged(QVariantMap &contents, ErrorPtr *error)
    {
        QHash<QString, quint64> saving;
        QVariantMap known;
        {
            std::lock_guard lock(mutex);
            saving = dirtyKeys;
            known = persistentDomain;
        }
        const FileState state = readFile(contents, error);
        if (state == FileState::Unreadable)
            return false;
        if (state == FileState::Damaged)
            contents = known; // the damaged file is set aside: rewrite what we know
        else if (saving.isEmpty())
            return true;
        for (auto it = saving.constBegin(); it != saving.constEnd(); ++it) {
            const auto value = known.constFind(it.key());
            if (value != known.constEnd())
                contents.insert(it.key(), value.value());
            else
                contents.remove(it.key());
        }
        if (!writeFile(contents, error))
            return false;
        std::lock_guard lock(mutex);
        for (auto it = saving.constBegin(); it != saving.constEnd(); ++it) {
            const auto now = dirtyKeys.constFind(it.key());
            if (now != dirtyKeys.constEnd() && now.value() == it.value())
                dirtyKeys.erase(now);
        }
        return true;
    }

private:
    FileState readFile(QVariantMap &contents, ErrorPtr *error)
    {
        contents.clear();
        QFile file(filePath);
        if (!file.exists())
            return FileState::Missing;
        if (!file.open(QIODevice::ReadOnly)) {
            fail(error,
                 defaultsError(kUserDefaultsReadError,
                               QStringLiteral("Cannot read the settings file %1: %2").arg(filePath, file.errorString()),
                               filePath));
            return FileState::Unreadable;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        ErrorPtr decodeError;
        const QVariant decoded = PropertyListCodec::decode(bytes, &decodeError);
        if (decoded.typeId() != QMetaType::QVariantMap) {
            setAside(decodeError ? decodeError->localizedDescription() : QStringLiteral("not a dictionary"));
            return FileState::Damaged;
        }
        contents = decoded.toMap();
        return FileState::Read;
    }

    void setAside(const QString &reason)
    {
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = filePath + QStringLiteral(".damaged-") + stamp;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = filePath + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
        if (QFile::rename(filePath, aside))
            qWarning().noquote() << QStringLiteral("The settings file %1 is damaged (%2); it was kept as %3")
                                        .arg(filePath, reason, aside);
        else
            qWarning().noquote() << QStringLiteral("The settings file %1 is damaged (%2) and could not be renamed")
                                        .arg(filePath, reason);
    }

    bool writeFile(const QVariantMap &contents, ErrorPtr *error)
    {
        ErrorPtr encodeError;
        const QByteArray bytes = PropertyListCodec::encode(contents, &encodeError);
        if (encodeError)
            return fail(error, defaultsError(kUserDefaultsWriteError, encodeError->localizedDescription(), filePath));
        if (!QDir().mkpath(QFileInfo(filePath).absolutePath()))
            return fail(error, defaultsError(kUserDefaultsWriteError,
                                             QStringLiteral("Cannot make the settings folder for %1").arg(filePath),
                                             filePath));
        // Unbuffered, so every short write is seen here; the old file is
        // replaced only once the new one is complete.
        QSaveFile file(filePath);
        const auto writeFailed = [&] {
            const QString reason = file.errorString();
            file.cancelWriting();
            return fail(error,
                        defaultsError(kUserDefaultsWriteError,
                                      QStringLiteral("Cannot write the settings file %1: %2").arg(filePath, reason),
                                      filePath));
        };
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return writeFailed();
        for (qint64 written = 0; written < bytes.size();) {
            const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
            if (count <= 0)
                return writeFailed();
            written += count;
        }
        if (!file.commit())
            return writeFailed();
        return true;
    }
};

UserDefaults::UserDefaults(const QString &domainName, Storage storage, const QStringList &arguments)
{
    const QString path = storage == Storage::Persistent
                             ? Bundle::main().settingsFolder() + QLatin1Char('/') + safeFileName(domainName)
                             : QString();
    m_state = std::make_shared<State>(domainName, path, parseArguments(arguments));
    if (storage == Storage::Persistent)
        m_state->load();
}

UserDefaults::~UserDefaults()
{
    onSettingsFileQueue([state = m_state] { state->savePending(); });
}

namespace {

UserDefaults *standardDefaults = nullptr;

} // namespace

UserDefaults &UserDefaults::standardUserDefaults()
{
    // Never destroyed: observers elsewhere may outlive any exit order. Often
    // made while the libraries load, before any application object exists:
    // so it takes the bundle's name and the process's own command line, and
    // its save at exit is registered with Qt whether or not the application
    // object exists yet (it runs when that object is destroyed).
    static UserDefaults *const instance = [] {
        auto *defaults = new UserDefaults(Bundle::main().name(), Storage::Persistent, processArguments());
        standardDefaults = defaults;
        qAddPostRoutine(saveStandardAtExit);
        return defaults;
    }();
    return *instance;
}

void UserDefaults::saveStandardAtExit()
{
    // Saves only: observers are not told of outside changes while the
    // application goes away.
    if (!standardDefaults)
        return;
    onSettingsFileQueue([state = standardDefaults->m_state] { state->savePending(); });
}

QStringList UserDefaults::processArguments()
{
    QFile commandLine(QStringLiteral("/proc/self/cmdline"));
    if (!commandLine.open(QIODevice::ReadOnly))
        return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    QStringList arguments;
    const QByteArray bytes = commandLine.readAll();
    for (const QByteArray &argument : bytes.split('\0'))
        arguments << QString::fromLocal8Bit(argument);
    // Every argument ends in a zero byte: the last piece is empty.
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

const QString &UserDefaults::domainName() const { return m_state->domainName; }

bool UserDefaults::isPersistent() const { return !m_state->filePath.isEmpty(); }

QString UserDefaults::filePath() const { return m_state->filePath; }

QVariant UserDefaults::objectForKey(const QString &key) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lookup(key);
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString || variantIsNumber(value))
        return value.toString();
    return {};
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return leadingInteger(value.toString());
    return variantIsNumber(value) ? static_cast<qint64>(value.toDouble()) : 0;
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return leadingReal(value.toString());
    return variantIsNumber(value) ? value.toDouble() : 0.0;
}

float UserDefaults::floatForKey(const QString &key) const { return static_cast<float>(doubleForKey(key)); }

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return leadingTextReadsAsTrue(value.toString());
    return variantIsNumber(value) && value.toDouble() != 0.0;
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return {};
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash)
        return value.toMap();
    return {};
}

QByteArray UserDefaults::dataForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_state->mutex);
    QVariantMap result = m_state->registeredDomain;
    result.insert(m_state->persistentDomain);
    result.insert(m_state->argumentDomain);
    return result;
}

QVariantMap UserDefaults::argumentDomain() const { return m_state->argumentDomain; }

bool UserDefaults::setObject(const QVariant &value, const QString &key, ErrorPtr *error)
{
    ErrorPtr invalid;
    if (value.isValid() && !PropertyListCodec::check(value, key, &invalid))
        return fail(error,
                    defaultsError(kUserDefaultsInvalidValueError, QStringLiteral("Cannot store the setting \"%1\": %2")
                                                                      .arg(key, invalid->localizedDescription())));
    announceAndApply({key}, [&] {
        std::lock_guard lock(m_state->mutex);
        if (value.isValid())
            m_state->persistentDomain.insert(key, value);
        else
            m_state->persistentDomain.remove(key);
        m_state->changed(key);
    });
    return true;
}

void UserDefaults::setInteger(qint64 value, const QString &key)
{
    setObject(QVariant::fromValue<qlonglong>(value), key);
}

void UserDefaults::setDouble(double value, const QString &key) { setObject(value, key); }

void UserDefaults::setFloat(float value, const QString &key) { setObject(static_cast<double>(value), key); }

void UserDefaults::setBool(bool value, const QString &key) { setObject(value, key); }

void UserDefaults::removeObjectForKey(const QString &key) { setObject(QVariant(), key); }

bool UserDefaults::registerDefaults(const QVariantMap &defaults, ErrorPtr *error)
{
    ErrorPtr invalid;
    if (!PropertyListCodec::check(defaults, QString(), &invalid))
        return fail(
            error,
            defaultsError(kUserDefaultsInvalidValueError,
                          QStringLiteral("Cannot register the defaults: %1").arg(invalid->localizedDescription())));
    // Only keys whose looked-up value changes are announced.
    QStringList changing;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
            const bool masked = m_state->argumentDomain.contains(it.key())
                                || m_state->persistentDomain.contains(it.key());
            const auto registered = m_state->registeredDomain.constFind(it.key());
            const bool same = registered != m_state->registeredDomain.constEnd() && registered.value() == it.value();
            if (!masked && !same)
                changing.append(it.key());
        }
    }
    announceAndApply(changing, [&] {
        std::lock_guard lock(m_state->mutex);
        m_state->registeredDomain.insert(defaults);
    });
    return true;
}

bool UserDefaults::synchronize(ErrorPtr *error)
{
    if (!isPersistent())
        return true;
    QVariantMap contents;
    bool written = false;
    onSettingsFileQueue([&] { written = m_state->writeMerged(contents, error); });
    if (!written)
        return false;
    QStringList changedOutside;
    bool differs = false;
    {
        std::lock_guard lock(m_state->mutex);
        QSet<QString> keys(contents.keyBegin(), contents.keyEnd());
        for (auto it = m_state->persistentDomain.keyBegin(); it != m_state->persistentDomain.keyEnd(); ++it)
            keys.insert(*it);
        for (const QString &key : std::as_const(keys)) {
            // A key changed here after the write keeps its value.
            if (m_state->dirtyKeys.contains(key))
                continue;
            if (contents.value(key) == m_state->persistentDomain.value(key)
                && contents.contains(key) == m_state->persistentDomain.contains(key))
                continue;
            differs = true;
            if (!m_state->argumentDomain.contains(key))
                changedOutside.append(key);
        }
    }
    if (!differs)
        return true;
    announceAndApply(changedOutside, [&] {
        std::lock_guard lock(m_state->mutex);
        // Keys changed here meanwhile keep their new value.
        for (auto dirty = m_state->dirtyKeys.keyBegin(); dirty != m_state->dirtyKeys.keyEnd(); ++dirty) {
            const QString &key = *dirty;
            const auto it = m_state->persistentDomain.constFind(key);
            if (it != m_state->persistentDomain.constEnd())
                contents.insert(key, it.value());
            else
                contents.remove(key);
        }
        m_state->persistentDomain = contents;
    });
    return true;
}

QVariant UserDefaults::valueForKey(const QString &key, ErrorPtr *) const { return objectForKey(key); }

bool UserDefaults::setValueForKey(const QVariant &value, const QString &key, ErrorPtr *error)
{
    return setObject(value, key, error);
}

QVariantMap UserDefaults::parseArguments(const QStringList &arguments)
{
    static const QRegularExpression number(QStringLiteral("^-[0-9.]"));
    QVariantMap domain;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const bool isKey = argument.size() > 1 && argument.startsWith(QLatin1Char('-'))
                           && argument[1] != QLatin1Char('-') && !number.match(argument).hasMatch();
        if (!isKey || i + 1 >= arguments.size())
            continue;
        domain.insert(argument.mid(1), parseArgumentValue(arguments[i + 1]));
        ++i;
    }
    return domain;
}

void UserDefaults::announceAndApply(const QStringList &keys, const std::function<void()> &apply)
{
    for (const QString &key : keys)
        willChange(key);
    apply();
    for (auto it = keys.crbegin(); it != keys.crend(); ++it)
        didChange(*it);
}

} // namespace plat
