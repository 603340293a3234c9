// Utils without screens: fitting and centring, rounding to multiples of 32,
// file names, PNG files, volume names, the writable-folder check (no
// alerts), console dumps and rectangles in settings.
#include "QLXShared/Source/Utils/RectSanity.h"
#include "QLXShared/Source/Utils/Utils.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace {

struct CenterCase
{
    QSizeF size;
    QRectF bounds;
    QRectF expected;
    double factor;
};

TEST(UtilsGeometry, CenterFitsAndCentresASize)
{
    const CenterCase cases[] = {
        // Fits: offsets truncated, factor 1.
        {{100, 50}, {0, 0, 200, 200}, {50, 75, 100, 50}, 1},
        {{101, 51}, {0, 0, 200, 200}, {49, 74, 101, 51}, 1},
        {{200, 200}, {0, 0, 200, 200}, {0, 0, 200, 200}, 1},
        // Too wide: the width fills, the height shrinks and is centred.
        {{400, 100}, {0, 0, 200, 200}, {0, 75, 200, 50}, 0.5},
        // Too tall: the height fills, the width shrinks and is centred.
        {{100, 400}, {0, 0, 200, 200}, {75, 0, 50, 200}, 0.5},
        {{1920, 1080}, {0, 0, 640, 480}, {0, 60, 640, 360}, 1.0 / 3},
        // The bounds' origin is set aside for the area and applied to the result.
        {{100, 50}, {10, 20, 210, 220}, {60, 95, 100, 50}, 1},
        {{400, 100}, {10, 20, 210, 220}, {10, 95, 200, 50}, 0.5},
    };
    for (const CenterCase &c : cases) {
        double factor = -1;
        const QRectF fitted = Utils::center(c.size, c.bounds, &factor);
        EXPECT_NEAR(fitted.x(), c.expected.x(), 1e-4);
        EXPECT_NEAR(fitted.y(), c.expected.y(), 1e-4);
        EXPECT_NEAR(fitted.width(), c.expected.width(), 1e-4);
        EXPECT_NEAR(fitted.height(), c.expected.height(), 1e-4);
        EXPECT_DOUBLE_EQ(factor, c.factor);
        EXPECT_EQ(Utils::center(c.size, c.bounds), fitted); // the factor is optional
    }
}

TEST(UtilsGeometry, CenterComputesTheExcessInSinglePrecision)
{
    // 1000 - 333 * (1000 / 999) in single precision, not double.
    const QRectF fitted = Utils::center(QSizeF(999, 333), QRectF(0, 0, 998, 1000));
    const float excess = 1000.0f - 333.0f * (998.0f / 999.0f);
    EXPECT_EQ(fitted.height(), 1000.0 - double(excess));
    EXPECT_EQ(fitted.y(), double(excess) / 2);
}

TEST(UtilsGeometry, CenterOfDegenerateInputDoesNotCrash)
{
    double factor = -1;
    const QRectF zero = Utils::center(QSizeF(0, 0), QRectF(0, 0, 0, 0), &factor);
    EXPECT_EQ(zero, QRectF(0, 0, 0, 0));
    EXPECT_EQ(factor, 1);
    Utils::center(QSizeF(0, 500), QRectF(0, 0, 100, 100), &factor);
    EXPECT_DOUBLE_EQ(factor, 0.2);
}

struct SizeInRectCase
{
    QSizeF size;
    QRectF rect;
    QRectF expected;
};

TEST(UtilsGeometry, CenterSizeWithinRectKeepsTheAspectRatio)
{
    const SizeInRectCase cases[] = {
        {{16, 9}, {0, 0, 160, 160}, {0, 35, 160, 90}}, // rect relatively taller: width stays
        {{9, 16}, {0, 0, 160, 160}, {35, 0, 90, 160}}, // otherwise the height stays
        {{4, 3}, {10, 20, 400, 300}, {10, 20, 400, 300}}, // same ratio
        {{3, 2}, {0, 0, 100, 100}, {0, 100.0 / 6, 100, 200.0 / 3}}, // not rounded
        {{1000, 10}, {5, 5, 50, 500}, {5, 254.75, 50, 0.5}},
    };
    for (const SizeInRectCase &c : cases) {
        const QRectF r = Utils::centerSizeWithinRect(c.size, c.rect);
        EXPECT_DOUBLE_EQ(r.x(), c.expected.x());
        EXPECT_DOUBLE_EQ(r.y(), c.expected.y());
        EXPECT_DOUBLE_EQ(r.width(), c.expected.width());
        EXPECT_DOUBLE_EQ(r.height(), c.expected.height());
    }
}

struct RoundSizeCase
{
    QSizeF size;
    QSizeF expected;
};

TEST(UtilsGeometry, RoundingUpToMultiplesOf32)
{
    const RoundSizeCase cases[] = {
        {{1000, 500}, {1024, 512}},   {{1024, 500}, {1024, 500}}, // unchanged
        {{1920, 1080}, {1920, 1080}}, {{1366, 768}, {1376, 773}}, // 1376 / (1366 / 768) = 773.6...
        {{1024.5, 500}, {1024, 499}}, // whole part 1024 differs from 1024.5
        {{1, 1}, {32, 32}},           {{0, 0}, {0, 0}},           {{33, 0}, {64, 0}}, // no height to scale: stays 0
    };
    for (const RoundSizeCase &c : cases)
        EXPECT_EQ(Utils::roundSizeWidthUpToMultipleOf32(c.size), c.expected)
            << c.size.width() << " x " << c.size.height();

    EXPECT_EQ(Utils::roundPointUpToMultipleOf32(QPointF(33.9, 64)), QPointF(64, 64));
    EXPECT_EQ(Utils::roundPointUpToMultipleOf32(QPointF(-33.9, 0.5)), QPointF(-32, 0));
    EXPECT_EQ(Utils::roundWithOfPointUpToMultipleOf32(QPointF(100, 7.5)), QPointF(128, 7.5));
}

TEST(UtilsGeometry, RectConversionsKeepTheRectangle)
{
    const QRectF r(1.5, -2.25, 300, 40);
    EXPECT_EQ(Utils::nsRectToCGRect(r), r);
    EXPECT_EQ(Utils::cgRectToNSRect(r), r);
    EXPECT_EQ(Utils::integralizeAndFloorForView(r, nullptr), QRectF());
    EXPECT_EQ(Utils::integralizeForView(r, nullptr), QRectF());
}

TEST(UtilsFiles, FilenameFromCString)
{
    EXPECT_EQ(Utils::filenameFromCString("/tmp/movies/Take 1.mov"), QStringLiteral("Take 1.mov"));
    EXPECT_EQ(Utils::filenameFromCString("relative/name"), QStringLiteral("name"));
    EXPECT_EQ(Utils::filenameFromCString("/a/b/"), QStringLiteral("b"));
    EXPECT_EQ(Utils::filenameFromCString("plain"), QStringLiteral("plain"));
    EXPECT_EQ(Utils::filenameFromCString("/"), QStringLiteral("/"));
    EXPECT_EQ(Utils::filenameFromCString("/tmp/Ünïcode ✓.txt"), QStringLiteral("Ünïcode ✓.txt"));
    EXPECT_EQ(Utils::filenameFromCString(""), QString());
    EXPECT_EQ(Utils::filenameFromCString(nullptr), QString());
}

TEST(UtilsFiles, WritesPngFilesAndRefusesBadInput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(31, 17, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 128));
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    Utils::writeCGImage(image, QUrl::fromLocalFile(path));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixelColor(3, 3), QColor(10, 200, 30, 128));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("shot.png")});

    auto reasonOf = [](auto &&call) -> std::string {
        try {
            call();
        } catch (const plat::Exception &e) {
            EXPECT_EQ(e.name(), Utils::kAssertionFailureName);
            return e.reason().toStdString();
        }
        return "no exception";
    };
    EXPECT_EQ(reasonOf([&] { Utils::writeCGImage(QImage(), QUrl::fromLocalFile(path)); }),
              "Utils::writeCGImage - no image");
    EXPECT_EQ(reasonOf([&] { Utils::writeCGImage(image, QUrl()); }), "Utils::writeCGImage invalid params - no path");
    EXPECT_EQ(reasonOf([&] { Utils::writeCGImage(image, QUrl(QStringLiteral("https://example.org/a.png"))); }),
              "Utils::writeCGImage invalid params - no path");
    const QUrl missingFolder = QUrl::fromLocalFile(dir.filePath(QStringLiteral("no/such/folder/a.png")));
    EXPECT_EQ(reasonOf([&] { Utils::writeCGImage(image, missingFolder); }),
              "Utils::writeCGImage failed to create destination reference");
}

TEST(UtilsFiles, VolumeNameOfTheFolderHoldingALocation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    plat::ErrorPtr error;
    const QString name = Utils::volumeNameForURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.mov"))), &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(name, QStorageInfo(dir.path()).displayName());
    EXPECT_FALSE(name.isEmpty());
    // The file itself need not exist, its folder must.
    EXPECT_EQ(Utils::volumeNameForURL(QUrl::fromLocalFile(dir.path())),
              QStorageInfo(QFileInfo(dir.path()).absolutePath()).displayName());

    const QString none = Utils::volumeNameForURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone/x.mov"))),
                                                 &error);
    EXPECT_TRUE(none.isEmpty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);

    error.reset();
    EXPECT_TRUE(Utils::volumeNameForURL(QUrl(QStringLiteral("https://example.org/x")), &error).isEmpty());
    EXPECT_TRUE(error);
}

TEST(UtilsFiles, FolderCheckProbesExistingFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(Utils::checkThatFolderIsWritable(dir.path(), false, false));
    EXPECT_FALSE(QFile::exists(dir.filePath(Utils::kFolderProbeFileName)));

    // A probe left from before is replaced and removed.
    QFile stale(dir.filePath(Utils::kFolderProbeFileName));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    EXPECT_TRUE(Utils::checkThatFolderIsWritable(dir.path(), false, false));
    EXPECT_FALSE(QFile::exists(stale.fileName()));
}

TEST(UtilsFiles, FolderCheckCreatesMissingFoldersButAnswersNo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Movies/Vortiq Kelvane/2024"));
    EXPECT_FALSE(Utils::checkThatFolderIsWritable(folder, false, false));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(Utils::checkThatFolderIsWritable(folder, true, false));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(Utils::checkThatFolderIsWritable(folder, true, false));
}

// Root passes the permission checks, so the case runs its body in a second
// process of this program started without that power.
TEST(UtilsFiles, FolderCheckFindsReadOnlyFolders)
{
    if (vktest::ranInProcessWithoutPermissionOverride("VK_UTILS_READ_ONLY_FOLDER_PROCESS", 120000))
        return;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    EXPECT_FALSE(Utils::checkThatFolderIsWritable(folder, true, false));
    EXPECT_FALSE(Utils::checkThatFolderIsWritable(folder + QStringLiteral("/inner"), true, false));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/inner")));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

TEST(UtilsFiles, AutosaveFolderIsTheHomeFolder) { EXPECT_EQ(Utils::autosaveInformationFolderPath(), QDir::homePath()); }

// Collects what goes to the console through Qt's message handler.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(&ConsoleCapture::handle);
    }
    ~ConsoleCapture()
    {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) { s_lines->append(text); }
    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_lines;
};

TEST(UtilsConsole, DumpsRectangles)
{
    ConsoleCapture capture;
    Utils::dumpRect(QStringLiteral("crop"), QLXShortRect {10, 20, 110, 220});
    Utils::dumpRectNSRect(QStringLiteral("frame"), QRectF(1.5, 2, 300, 40.25));
    Utils::dumpRectCGRect(QStringLiteral("%@ %d"), QRectF(-1, 0, 0, 1)); // the label is never a format
    EXPECT_EQ(capture.lines(), (QStringList {
                                   QStringLiteral("[Rect] crop  10,20,220,110"),
                                   QStringLiteral("[NSRect] frame  1.500000,2.000000,300.000000,40.250000"),
                                   QStringLiteral("[CGRect] %@ %d  -1.000000,0.000000,0.000000,1.000000"),
                               }));
}

TEST(UtilsScreensAbsent, FallBacksWithoutAGuiApplication)
{
    EXPECT_EQ(Utils::scaleFactor(nullptr), 1.0);
    // The mouse is at (0, 0) without a pointer to read.
    EXPECT_EQ(Utils::getScaledRect(QRectF(500, 500, 200, 100), 2.0f), QRectF(-50, -25, 100, 50));
}

TEST(RectSanity, RectanglesInSettingsAndDictionaries)
{
    plat::UserDefaults defaults(QStringLiteral("RectSanityTest"), plat::UserDefaults::Storage::InMemory);
    RectSanity::setRect(defaults, QRectF(10.5, -20, 1920, 1080.25), QStringLiteral("area"));
    EXPECT_EQ(defaults.floatForKey(QStringLiteral("area.x")), 10.5f);
    EXPECT_EQ(defaults.floatForKey(QStringLiteral("area.height")), 1080.25f);
    EXPECT_EQ(RectSanity::rectForKey(defaults, QStringLiteral("area")), QRectF(10.5, -20, 1920, 1080.25));
    // Single precision: what a float holds comes back.
    RectSanity::setRect(defaults, QRectF(0.1, 0, 1, 1), QStringLiteral("fine"));
    EXPECT_EQ(RectSanity::rectForKey(defaults, QStringLiteral("fine")).x(), double(0.1f));
    EXPECT_EQ(RectSanity::rectForKey(defaults, QStringLiteral("missing")), QRectF(0, 0, 0, 0));

    QVariantMap dictionary;
    RectSanity::setRect(dictionary, QRectF(1, 2, 3, 4.5), QStringLiteral("crop"));
    EXPECT_EQ(dictionary.size(), 4);
    EXPECT_EQ(dictionary.value(QStringLiteral("crop.x")).metaType(), QMetaType::fromType<float>());
    EXPECT_EQ(dictionary.value(QStringLiteral("crop.y")).toFloat(), 2.0f);
    EXPECT_EQ(dictionary.value(QStringLiteral("crop.width")).toFloat(), 3.0f);
    EXPECT_EQ(dictionary.value(QStringLiteral("crop.height")).toFloat(), 4.5f);
}

} // namespace
