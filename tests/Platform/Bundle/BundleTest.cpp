// The application bundle: where the program finds its resources and info
// values, as built here and as laid out by hand in a temporary prefix.
#include "Platform/Bundle/Bundle.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using plat::Bundle;

namespace {

// A prefix of our own: "<root>/bin/program" and its resource folder.
class PlatformBundleLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("share/vortiq-kelvane")));
        QFile program(programPath());
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    }

    QString root() const { return QFileInfo(m_root.path()).canonicalFilePath(); }
    QString programPath() const { return root() + QStringLiteral("/bin/program"); }
    QString resources() const { return root() + QStringLiteral("/share/vortiq-kelvane"); }

    void writeInfo(const QByteArray &bytes)
    {
        QFile info(resources() + QStringLiteral("/Info.plist"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        ASSERT_EQ(info.write(bytes), bytes.size());
    }

    static QByteArray plist(const QByteArray &entries)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries
               + "</dict>\n</plist>\n";
    }

    QTemporaryDir m_root;
};

TEST(PlatformBundleRunning, TheBuildsInfoFileAndTheCompiledValuesAgree)
{
    const Bundle &bundle = Bundle::main();
    EXPECT_EQ(&bundle, &Bundle::main());
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    EXPECT_EQ(bundle.executablePath(), program);
    EXPECT_EQ(bundle.resourcePath(),
              QDir::cleanPath(QFileInfo(program).absolutePath() + QStringLiteral("/../share/vortiq-kelvane")));
    ASSERT_TRUE(QFileInfo(bundle.infoFilePath()).isFile()) << bundle.infoFilePath().toStdString();
    EXPECT_EQ(Bundle::readInfoFile(bundle.infoFilePath()), Bundle::builtInInfoDictionary());
    EXPECT_EQ(bundle.infoDictionary(), Bundle::builtInInfoDictionary());

    EXPECT_EQ(bundle.name(), QStringLiteral("Vortiq Kelvane"));
    EXPECT_EQ(bundle.executableName(), QStringLiteral("vortiq-kelvane"));
    EXPECT_EQ(bundle.identifier(), QStringLiteral("com.quillobrantex.Vortiq-Kelvane"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$")).match(bundle.shortVersion()).hasMatch())
        << bundle.shortVersion().toStdString();
    EXPECT_GT(bundle.version().toLongLong(), 0) << bundle.version().toStdString();
}

TEST_F(PlatformBundleLayout, TheInfoFileOverlaysTheCompiledValues)
{
    const QVariantMap builtIn = Bundle::builtInInfoDictionary();
    struct Case
    {
        const char *what;
        QByteArray file; // empty: no file
        QVariantMap expected;
    };
    QVariantMap overlaid = builtIn;
    overlaid.insert({{QStringLiteral("CFBundleName"), QStringLiteral("Other Name")},
                     {QStringLiteral("CFBundleVersion"), QStringLiteral("3100")},
                     {QStringLiteral("QLXNonPersistentLogging"), false},
                     {QStringLiteral("Count"), 7LL},
                     {QStringLiteral("List"), QString()}});
    const Case cases[] = {
        {"no file", {}, builtIn},
        {"entries of every kind",
         plist("<key>CFBundleName</key><string>Other Name</string>\n"
               "<key>CFBundleVersion</key><string>3100</string>\n"
               "<key>QLXNonPersistentLogging</key><false/>\n"
               "<key>Count</key><integer> 7 </integer>\n"
               "<key>List</key><array><string>a</string></array>\n"),
         overlaid},
        {"not XML", "CFBundleName = broken", builtIn},
        {"a list, not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", builtIn},
        {"cut short", plist("<key>CFBundleName</key><string>Half").left(90), builtIn},
        {"an empty dictionary", plist(""), builtIn},
    };
    for (const Case &c : cases) {
        QFile::remove(resources() + QStringLiteral("/Info.plist"));
        if (!c.file.isEmpty())
            writeInfo(c.file);
        const Bundle bundle(programPath());
        EXPECT_EQ(bundle.resourcePath(), resources()) << c.what;
        EXPECT_EQ(bundle.infoFilePath(), resources() + QStringLiteral("/Info.plist")) << c.what;
        EXPECT_EQ(bundle.infoDictionary(), c.expected) << c.what;
    }
}

TEST_F(PlatformBundleLayout, ALinkToTheProgramFindsTheProgramsOwnResources)
{
    writeInfo(plist("<key>CFBundleIdentifier</key><string>org.example.linked</string>\n"));
    ASSERT_TRUE(QDir(root()).mkpath(QStringLiteral("elsewhere/bin")));
    const QString link = root() + QStringLiteral("/elsewhere/bin/program");
    ASSERT_TRUE(QFile::link(programPath(), link));
    const Bundle bundle(link);
    EXPECT_EQ(bundle.executablePath(), programPath());
    EXPECT_EQ(bundle.resourcePath(), resources());
    EXPECT_EQ(bundle.identifier(), QStringLiteral("org.example.linked"));
    EXPECT_EQ(bundle.pathForAuxiliaryExecutable(QStringLiteral("Helper.app")),
              root() + QStringLiteral("/bin/Helper.app"));
}

TEST_F(PlatformBundleLayout, ResourcesAreFoundOnlyInsideTheResourceFolder)
{
    ASSERT_TRUE(QDir(resources()).mkpath(QStringLiteral("Shaders")));
    QFile shader(resources() + QStringLiteral("/Shaders/blur.frag"));
    ASSERT_TRUE(shader.open(QIODevice::WriteOnly));
    shader.close();
    QFile outside(root() + QStringLiteral("/share/secret"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();

    const Bundle bundle(programPath());
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Shaders/blur.frag")),
              resources() + QStringLiteral("/Shaders/blur.frag"));
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("Shaders/missing.frag")), QString());
    EXPECT_EQ(bundle.pathForResource(QStringLiteral("../secret")), QString());
    EXPECT_EQ(bundle.pathForResource(QString()), QString());
}

TEST_F(PlatformBundleLayout, PerUserFoldersAreNamedAfterTheBundleUnderTheXdgFolders)
{
    const QByteArray saved[] = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_CONFIG_HOME"), qgetenv("XDG_CACHE_HOME")};
    qputenv("XDG_DATA_HOME", (root() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root() + QStringLiteral("/cache")).toUtf8());

    EXPECT_EQ(Bundle::main().applicationSupportFolder(), root() + QStringLiteral("/data/Vortiq Kelvane"));
    EXPECT_EQ(Bundle::main().settingsFolder(), root() + QStringLiteral("/config/Vortiq Kelvane"));
    EXPECT_EQ(Bundle::main().cachesFolder(), root() + QStringLiteral("/cache/Vortiq Kelvane"));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/data/Vortiq Kelvane"))); // named, not made

    // A name is one folder, never a path.
    writeInfo(plist("<key>CFBundleName</key><string>../Up/Out</string>\n"));
    EXPECT_EQ(Bundle(programPath()).settingsFolder(), root() + QStringLiteral("/config/.._Up_Out"));

    qputenv("XDG_DATA_HOME", saved[0]);
    qputenv("XDG_CONFIG_HOME", saved[1]);
    qputenv("XDG_CACHE_HOME", saved[2]);
}

} // namespace
