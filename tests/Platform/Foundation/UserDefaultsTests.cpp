#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Bundle/Bundle.h"
#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointF>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using plat::ErrorPtr;
using plat::KeyValueChange;
using plat::ObservingOption;
using plat::UserDefaults;

namespace {

// Every test gets its own XDG_CONFIG_HOME.
class UserDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        m_previousConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    void TearDown() override
    {
        if (m_hadConfigHome)
            qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    QString folder() const { return m_config.path() + "/Vortiq Kelvane"; }
    QString settingsFile(const QString &domain) const { return folder() + "/" + domain + ".plist"; }
    QStringList folderEntries() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }

    void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_config;
    bool m_hadConfigHome = false;
    QByteArray m_previousConfigHome;
};

struct Changes
{
    std::vector<QString> seen;
    plat::KeyValueObserver observer()
    {
        return [this](const KeyValueChange &c) {
            auto text = [](const QVariant &v) { return v.isValid() ? v.toString() : QStringLiteral("nil"); };
            seen.push_back("old=" + text(c.oldValue) + " new=" + text(c.newValue));
        };
    }
    std::vector<QString> take() { return std::exchange(seen, {}); }
};

std::vector<QString> defaultsTexts(std::initializer_list<const char *> list)
{
    std::vector<QString> result;
    for (const char *entry : list)
        result.push_back(QString::fromUtf8(entry));
    return result;
}

const plat::ObservingOptions kDefaultsOldNew = ObservingOption::Old | ObservingOption::New;

// While it lives, no file of this process may grow beyond `bytes`: a write
// past it is cut short and the next one fails, as on a full disk.
class UserDefaultsFileSizeLimit
{
public:
    explicit UserDefaultsFileSizeLimit(rlim_t bytes)
    {
        m_previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~UserDefaultsFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousSignal);
    }
    bool isActive() const { return m_active; }

private:
    rlimit m_previous {};
    void (*m_previousSignal)(int) = nullptr;
    bool m_active = false;
};

// Writes into a named pipe once something reads it; false when nothing
// opened it for reading within the time.
bool feedPipe(const QString &path, const QByteArray &bytes, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int fd = -1;
    while ((fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        if (errno != ENXIO || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::fcntl(fd, F_SETFL, 0);
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}

} // namespace

TEST_F(UserDefaultsTest, ArgumentsWinOverPersistentOverRegistered)
{
    UserDefaults defaults("test.lookup", UserDefaults::Storage::InMemory,
                          {"program", "-both", "argument", "-argumentOnly", "1"});
    ASSERT_TRUE(defaults.registerDefaults(
        {{"both", "registered"}, {"registeredOnly", "registered"}, {"stored", "registered"}}));
    ASSERT_TRUE(defaults.setObject("persistent", "both"));
    ASSERT_TRUE(defaults.setObject("persistent", "stored"));

    const QVariantMap expected {
        {"both", "argument"}, {"argumentOnly", 1LL}, {"registeredOnly", "registered"}, {"stored", "persistent"}};
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        EXPECT_EQ(defaults.objectForKey(it.key()), it.value()) << it.key().toStdString();
    EXPECT_FALSE(defaults.objectForKey("missing").isValid());
    EXPECT_EQ(defaults.dictionaryRepresentation(), expected);

    defaults.removeObjectForKey("stored");
    EXPECT_EQ(defaults.stringForKey("stored"), "registered");
    defaults.removeObjectForKey("both");
    EXPECT_EQ(defaults.stringForKey("both"), "argument");
}

TEST_F(UserDefaultsTest, ArgumentDomainParsing)
{
    const QVariantMap domain = UserDefaults::parseArguments({"program",     "-int",
                                                             "12",          "-negative",
                                                             "-3.5",        "-yes",
                                                             "YES",         "-no",
                                                             "no",          "-true",
                                                             "true",        "-FALSE",
                                                             "FALSE",       "-text",
                                                             "hello world", "-exponent",
                                                             "1e3",         "--gtest_filter=x",
                                                             "stray",       "-5",
                                                             "-huge",       "99999999999999999999",
                                                             "-last"});
    struct Case
    {
        const char *key;
        QVariant value;
        int typeId;
    };
    const std::vector<Case> cases = {
        {"int", 12LL, QMetaType::LongLong},
        {"negative", -3.5, QMetaType::Double},
        {"yes", true, QMetaType::Bool},
        {"no", false, QMetaType::Bool},
        {"true", true, QMetaType::Bool},
        {"FALSE", false, QMetaType::Bool},
        {"text", "hello world", QMetaType::QString},
        {"exponent", 1000.0, QMetaType::Double},
        {"huge", 1e20, QMetaType::Double},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(domain.value(c.key), c.value) << c.key;
        EXPECT_EQ(domain.value(c.key).typeId(), c.typeId) << c.key;
    }
    EXPECT_EQ(domain.size(), qsizetype(cases.size())); // no "-gtest…", "stray", "-5" or "-last" without value
}

TEST_F(UserDefaultsTest, TypedGettersReadLeniently)
{
    UserDefaults defaults("test.typed", UserDefaults::Storage::InMemory);
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc());
    const QVariantMap values {{"int", 42},
                              {"double", 2.75},
                              {"text", "17 pears"},
                              {"yesText", "YES"},
                              {"noText", "no"},
                              {"bool", true},
                              {"list", QVariantList {1, "two"}},
                              {"map", QVariantMap {{"a", 1}}},
                              {"data", QByteArray("\x00\x01", 2)},
                              {"date", date}};
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        ASSERT_TRUE(defaults.setObject(it.value(), it.key()));

    EXPECT_EQ(defaults.integerForKey("int"), 42);
    EXPECT_EQ(defaults.integerForKey("double"), 2);
    EXPECT_EQ(defaults.integerForKey("text"), 17);
    EXPECT_EQ(defaults.integerForKey("bool"), 1);
    EXPECT_EQ(defaults.integerForKey("list"), 0);
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("double"), 2.75);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("text"), 17.0);
    EXPECT_FLOAT_EQ(defaults.floatForKey("double"), 2.75f);
    EXPECT_TRUE(defaults.boolForKey("yesText"));
    EXPECT_FALSE(defaults.boolForKey("noText"));
    EXPECT_TRUE(defaults.boolForKey("int"));
    EXPECT_TRUE(defaults.boolForKey("bool"));
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_FALSE(defaults.boolForKey("map"));
    EXPECT_EQ(defaults.stringForKey("int"), "42");
    EXPECT_EQ(defaults.stringForKey("text"), "17 pears");
    EXPECT_TRUE(defaults.stringForKey("list").isNull());
    EXPECT_EQ(defaults.arrayForKey("list"), (QVariantList {1, "two"}));
    EXPECT_TRUE(defaults.arrayForKey("int").isEmpty());
    EXPECT_EQ(defaults.dictionaryForKey("map"), (QVariantMap {{"a", 1}}));
    EXPECT_TRUE(defaults.dictionaryForKey("list").isEmpty());
    EXPECT_EQ(defaults.dataForKey("data"), QByteArray("\x00\x01", 2));
    EXPECT_TRUE(defaults.dataForKey("text").isNull());
    EXPECT_EQ(defaults.objectForKey("date").toDateTime(), date);

    defaults.setInteger(7, "setInteger");
    defaults.setBool(false, "setBool");
    defaults.setDouble(0.5, "setDouble");
    EXPECT_EQ(defaults.integerForKey("setInteger"), 7);
    EXPECT_EQ(defaults.objectForKey("setBool"), false);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("setDouble"), 0.5);
}

TEST_F(UserDefaultsTest, RefusesValuesWithoutPropertyListForm)
{
    UserDefaults defaults("test.invalid", UserDefaults::Storage::InMemory);
    ErrorPtr error;
    EXPECT_FALSE(defaults.setObject(QPointF(1, 2), "point", &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), plat::kUserDefaultsErrorDomain);
    EXPECT_EQ(error->code(), plat::kUserDefaultsInvalidValueError);
    EXPECT_FALSE(defaults.objectForKey("point").isValid());

    error.reset();
    EXPECT_FALSE(defaults.setObject(QString("bell\a"), "text", &error));
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(defaults.setObject(1, QString("key\x01"), &error));

    error.reset();
    EXPECT_FALSE(defaults.registerDefaults({{"fine", 1}, {"nested", QVariantMap {{"p", QPointF(1, 2)}}}}, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->localizedDescription().contains("nested.p"));
    EXPECT_FALSE(defaults.objectForKey("fine").isValid());
}

TEST_F(UserDefaultsTest, PersistentDomainRoundTrip)
{
    const QVariantMap values {
        {"text", QString::fromUtf8("Grüße, 世界")},
        {"empty text", QString("")},
        {"markup and line ends", QString("a < b & c > \"d\"\r\n\tend\r")},
        {"infinity", -std::numeric_limits<double>::infinity()},
        {"tiny", 5e-324},
        {"negative", -123456789012LL},
        {"large", 9007199254740993LL},
        {"real", 3.141592653589793},
        {"yes", true},
        {"no", false},
        {"data", QByteArray("\x00\xff\x10", 3)},
        {"date", QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc())},
        {"early date", QDateTime::fromMSecsSinceEpoch(-86400000LL * 365 * 20 - 1, QTimeZone::utc())},
        {"list", QVariantList {1, "two", QVariantList {3.5}, QVariantMap {{"k", "v"}}}},
        {"map", QVariantMap {{"inner", QVariantMap {{"deep", true}}}, {"n", 5}}},
    };
    {
        UserDefaults writer("test.roundtrip");
        EXPECT_EQ(writer.filePath(), settingsFile("test.roundtrip"));
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            ASSERT_TRUE(writer.setObject(it.value(), it.key()));
        ErrorPtr error;
        ASSERT_TRUE(writer.synchronize(&error)) << (error ? error->description().toStdString() : "");
    }
    EXPECT_EQ(folderEntries(), QStringList {"test.roundtrip.plist"}); // nothing else left behind
    EXPECT_TRUE(readFile(settingsFile("test.roundtrip")).startsWith("<?xml"));

    UserDefaults reader("test.roundtrip");
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        EXPECT_EQ(reader.objectForKey(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(reader.dictionaryRepresentation().size(), values.size());
}

TEST_F(UserDefaultsTest, ChangesAreSavedWithoutSynchronize)
{
    UserDefaults defaults("test.autosave");
    ASSERT_TRUE(defaults.setObject("later", "k"));
    ASSERT_TRUE(vktest::waitUntil([&] { return QFile::exists(settingsFile("test.autosave")); }, 10000));
    EXPECT_EQ(UserDefaults("test.autosave").stringForKey("k"), "later");

    {
        UserDefaults shortLived("test.ondestroy");
        shortLived.setInteger(3, "k");
    }
    EXPECT_EQ(UserDefaults("test.ondestroy").integerForKey("k"), 3);
}

TEST_F(UserDefaultsTest, DamagedFileIsKeptAside)
{
    QByteArray truncated;
    {
        UserDefaults source("test.source");
        source.setObject(QVariantList {1, 2, 3, "a long enough text to cut"}, "list");
        ASSERT_TRUE(source.synchronize());
        truncated = readFile(source.filePath());
        truncated.chop(truncated.size() / 2);
    }
    struct Case
    {
        const char *title;
        QByteArray contents;
    };
    const std::vector<Case> cases = {
        {"garbage", QByteArray("not a property list \x00\x01\x02", 23)},
        {"truncated list", truncated},
        {"a binary property list",
         QByteArray("bplist00\xd0\x08\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x01"
                    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x09",
                    42)},
        {"an unknown element", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key><set/></dict></plist>"},
        {"a number that is none",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key><integer>12x</integer></dict></plist>"},
        {"a list instead of a dictionary",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"empty file", QByteArray()},
        {"nested too deeply", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>"
                                  + QByteArray("<array>").repeated(300) + QByteArray("</array>").repeated(300)
                                  + "</dict></plist>"},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
         "<plist version=\"1.0\"><dict><key>k</key><string>&d;&d;&d;&d;&d;&d;&d;&d;</string></dict></plist>"},
    };
    int index = 0;
    for (const Case &c : cases) {
        const QString domain = QStringLiteral("test.damaged%1").arg(index++);
        writeFile(settingsFile(domain), c.contents);

        UserDefaults defaults(domain);
        EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty()) << c.title;
        EXPECT_FALSE(QFile::exists(settingsFile(domain))) << c.title;
        const QStringList aside = QDir(folder()).entryList({domain + ".plist.damaged-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << c.title;
        EXPECT_EQ(readFile(folder() + "/" + aside.first()), c.contents) << c.title;

        ASSERT_TRUE(defaults.setObject("fresh", "k"));
        ASSERT_TRUE(defaults.synchronize()) << c.title;
        EXPECT_EQ(UserDefaults(domain).stringForKey("k"), "fresh") << c.title;
    }
}

TEST_F(UserDefaultsTest, FileDamagedLaterIsKeptAsideAndRewritten)
{
    UserDefaults defaults("test.laterdamage");
    ASSERT_TRUE(defaults.setObject("first", "a"));
    ASSERT_TRUE(defaults.synchronize());
    writeFile(defaults.filePath(), "<?xml broken");

    ASSERT_TRUE(defaults.setObject("second", "b"));
    ASSERT_TRUE(defaults.synchronize());

    EXPECT_EQ(QDir(folder()).entryList({"test.laterdamage.plist.damaged-*"}, QDir::Files).size(), 1);
    UserDefaults reader("test.laterdamage");
    EXPECT_EQ(reader.stringForKey("a"), "first");
    EXPECT_EQ(reader.stringForKey("b"), "second");
}

TEST_F(UserDefaultsTest, SynchronizeReadsChangesOfOtherWriters)
{
    // Two objects on one file behave like two processes sharing the settings.
    UserDefaults first("test.shared");
    UserDefaults second("test.shared", UserDefaults::Storage::Persistent, {"program", "-masked", "argument"});
    Changes changes;
    auto token = second.observe("shared", kDefaultsOldNew, changes.observer());
    auto maskedToken = second.observe("masked", kDefaultsOldNew, changes.observer());

    ASSERT_TRUE(first.setObject(1, "shared"));
    ASSERT_TRUE(first.setObject("from first", "masked"));
    ASSERT_TRUE(first.synchronize());
    ASSERT_TRUE(second.synchronize());
    EXPECT_EQ(second.integerForKey("shared"), 1);
    EXPECT_EQ(changes.take(), defaultsTexts({"old=nil new=1"})); // "masked" stays the argument's value

    // Different keys changed on both sides survive each other's saves.
    ASSERT_TRUE(first.setObject("x", "onlyFirst"));
    ASSERT_TRUE(second.setObject("y", "onlySecond"));
    ASSERT_TRUE(first.synchronize());
    ASSERT_TRUE(second.synchronize());
    ASSERT_TRUE(first.synchronize());
    EXPECT_EQ(first.stringForKey("onlySecond"), "y");
    EXPECT_EQ(second.stringForKey("onlyFirst"), "x");

    first.removeObjectForKey("shared");
    ASSERT_TRUE(first.synchronize());
    ASSERT_TRUE(second.synchronize());
    EXPECT_EQ(changes.take(), defaultsTexts({"old=1 new=nil"}));
}

TEST_F(UserDefaultsTest, ObserversSeeSetRemoveAndRegistration)
{
    UserDefaults defaults("test.observe", UserDefaults::Storage::InMemory);
    Changes changes;
    auto token = defaults.observe("k", kDefaultsOldNew, changes.observer());

    ASSERT_TRUE(defaults.registerDefaults({{"k", 1}, {"other", 9}}));
    EXPECT_EQ(changes.take(), defaultsTexts({"old=nil new=1"}));

    ASSERT_TRUE(defaults.setObject(2, "k"));
    EXPECT_EQ(changes.take(), defaultsTexts({"old=1 new=2"}));

    ASSERT_TRUE(defaults.registerDefaults({{"k", 3}})); // hidden behind the stored value
    EXPECT_TRUE(changes.take().empty());

    defaults.removeObjectForKey("k");
    EXPECT_EQ(changes.take(), defaultsTexts({"old=2 new=3"}));

    ASSERT_TRUE(defaults.registerDefaults({{"k", 3}})); // unchanged
    EXPECT_TRUE(changes.take().empty());

    ASSERT_TRUE(defaults.setValueForKey(4, "k"));
    EXPECT_EQ(changes.take(), defaultsTexts({"old=3 new=4"}));
    EXPECT_EQ(defaults.valueForKey("k").toInt(), 4);
    ErrorPtr error;
    EXPECT_FALSE(defaults.valueForKey("unknown", &error).isValid());
    EXPECT_EQ(error, nullptr); // an unset setting is nil, not an error
}

TEST_F(UserDefaultsTest, InMemoryVariantWritesNothing)
{
    UserDefaults defaults("test.memory", UserDefaults::Storage::InMemory);
    EXPECT_FALSE(defaults.isPersistent());
    EXPECT_TRUE(defaults.filePath().isEmpty());
    ASSERT_TRUE(defaults.setObject(1, "k"));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(UserDefaultsTest, DomainNamesStayInsideTheSettingsFolder)
{
    UserDefaults defaults("../../escape/attempt");
    EXPECT_EQ(QFileInfo(defaults.filePath()).absolutePath(), folder());
    EXPECT_EQ(QFileInfo(defaults.filePath()).fileName(), "_.._.._escape_attempt.plist");
}

TEST_F(UserDefaultsTest, StandardUserDefaultsIsTheBundlesDomain)
{
    UserDefaults &standard = UserDefaults::standardUserDefaults();
    EXPECT_EQ(&standard, &UserDefaults::standardUserDefaults());
    EXPECT_EQ(standard.domainName(), plat::Bundle::main().name());
    EXPECT_EQ(standard.filePath(), settingsFile(plat::Bundle::main().name()));
}

// Another thread reading or changing settings never waits while a settings
// file is being read or written: here the file is a named pipe, which holds
// up whoever opens it until the test writes into it.
TEST_F(UserDefaultsTest, ReadingAndChangingDoNotWaitForTheSettingsFile)
{
    using namespace std::chrono_literals;
    UserDefaults defaults("test.slowdisk");
    ASSERT_TRUE(defaults.setObject("before", "a"));
    ASSERT_TRUE(defaults.synchronize());
    ASSERT_TRUE(QFile::remove(defaults.filePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(defaults.filePath()).constData(), 0600), 0);

    ASSERT_TRUE(defaults.setObject("during", "b"));
    std::future<bool> synchronized = std::async(std::launch::async, [&] { return defaults.synchronize(); });
    std::this_thread::sleep_for(300ms); // the save now waits for the pipe
    std::future<QString> answer = std::async(std::launch::async, [&] {
        defaults.setObject("meanwhile", "c");
        return defaults.stringForKey("a");
    });
    const bool answeredInTime = answer.wait_for(5s) == std::future_status::ready;
    // Let the waiting save go on, whatever happened.
    EXPECT_TRUE(feedPipe(defaults.filePath(),
                         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>outside</string>"
                         "</dict></plist>",
                         10s));
    EXPECT_TRUE(answeredInTime);
    ASSERT_EQ(synchronized.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(synchronized.get());
    EXPECT_EQ(answer.get(), "before");

    EXPECT_EQ(defaults.stringForKey("a"), "outside"); // read back from the file
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_TRUE(QFileInfo(defaults.filePath()).isFile());
    UserDefaults reader("test.slowdisk");
    EXPECT_EQ(reader.stringForKey("a"), "outside");
    EXPECT_EQ(reader.stringForKey("b"), "during");
    EXPECT_EQ(reader.stringForKey("c"), "meanwhile");
}

TEST_F(UserDefaultsTest, AFailedWriteKeepsTheOldFileAndThePendingChanges)
{
    UserDefaults defaults("test.fulldisk");
    ASSERT_TRUE(defaults.setObject("old", "kept"));
    ASSERT_TRUE(defaults.synchronize());
    const QByteArray before = readFile(defaults.filePath());
    const QString big(6000, QLatin1Char('x'));
    ASSERT_TRUE(defaults.setObject(big, "big"));
    {
        const UserDefaultsFileSizeLimit limit(2048);
        ASSERT_TRUE(limit.isActive());
        ErrorPtr error;
        EXPECT_FALSE(defaults.synchronize(&error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), plat::kUserDefaultsErrorDomain);
        EXPECT_EQ(error->code(), plat::kUserDefaultsWriteError);
        EXPECT_TRUE(error->localizedDescription().contains(defaults.filePath()));
        // Checked while the limit holds: a save made later may succeed.
        EXPECT_EQ(readFile(defaults.filePath()), before);
        EXPECT_EQ(folderEntries(), QStringList {"test.fulldisk.plist"}); // no partial file left behind
    }
    EXPECT_EQ(defaults.stringForKey("big"), big);
    ASSERT_TRUE(defaults.synchronize()); // the change was still pending
    UserDefaults reader("test.fulldisk");
    EXPECT_EQ(reader.stringForKey("big"), big);
    EXPECT_EQ(reader.stringForKey("kept"), "old");
}
