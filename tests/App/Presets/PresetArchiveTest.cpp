// The keyed-archive form of a preset: a full round trip, the coder types in
// the raw archive (read back by plistutil), what older and odd archives read
// as, independent copies, and the presets file committed by an earlier build.
#include "PresetTestSupport.h"

#include "Presets/PresetManager.h"
#include "tests/support/VkTest.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "QLXSharedModern/AppKit/ScreenUniqueID.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>

#include <gtest/gtest.h>

using presettest::comparable;

namespace {

PresetPtr presetRoundTrip(const PresetPtr &preset, plat::ErrorPtr *error = nullptr)
{
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(preset, error);
    if (data.isEmpty())
        return nullptr;
    return plat::objectFromVariant<Preset>(
        plat::KeyedUnarchiver::unarchivedObjectOfClasses(Preset::archiveClasses(), data, error));
}

// A preset archive written by hand: the writer of an older build, with only
// the keys given (a value of QVariant() is written as nil).
class OldPresetArchive : public plat::Coding
{
public:
    explicit OldPresetArchive(QVariantMap keys)
        : m_keys(std::move(keys))
    {}
    OldPresetArchive() = default;
    void encodeWithCoder(plat::KeyedArchiver &coder) const override
    {
        for (auto it = m_keys.begin(); it != m_keys.end(); ++it)
            coder.encodeVariant(it.value(), it.key());
    }
    bool initWithCoder(plat::KeyedUnarchiver &) override { return true; }

private:
    QVariantMap m_keys;
};

[[maybe_unused]] const bool kOldPresetArchiveRegistered = [] {
    // Read back as a preset through a class substitution (see presetReadOld).
    plat::ArchiveClassRegistry::shared().registerClass<OldPresetArchive>(QStringLiteral("OldPresetWriter"));
    return true;
}();

PresetPtr presetReadOld(const QVariantMap &keys)
{
    plat::KeyedArchiver archiver;
    archiver.encodeObject(std::make_shared<OldPresetArchive>(keys), plat::KeyedArchiver::kRootKey);
    const QByteArray data = archiver.finishEncoding();
    plat::KeyedUnarchiver unarchiver(data);
    unarchiver.setClass(Preset::kClassName, QStringLiteral("OldPresetWriter"));
    plat::ErrorPtr error;
    auto preset = plat::objectFromVariant<Preset>(
        unarchiver.decodeTopLevelObjectOfClasses(Preset::archiveClasses(), QStringLiteral("root"), &error));
    EXPECT_TRUE(preset) << (error ? error->localizedDescription().toStdString() : std::string("no error"));
    return preset;
}

QVariantMap presetMainScreenInfo()
{
    const plat::ScreenPtr screen = plat::ScreenList::shared().mainScreen();
    return screen ? ScreenUniqueID::screenInfo(*screen) : QVariantMap();
}

QSizeF presetMainScreenSize()
{
    const plat::ScreenPtr screen = plat::ScreenList::shared().mainScreen();
    return screen ? screen->frame.size() : QSizeF();
}

// Key -> property-list element name ("true", "integer", "real", "string",
// "dict" for UID references) of the preset object in plistutil's XML.
QHash<QString, QString> presetElementKinds(const QByteArray &xml)
{
    QHash<QString, QString> best;
    QXmlStreamReader reader(xml);
    // Walk every dict; keep the one that holds "self.captureFromDisplay".
    std::vector<QHash<QString, QString>> stack;
    QString pendingKey;
    std::vector<QString> pendingKeys;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString tag = reader.name().toString();
            if (tag == QLatin1String("dict")) {
                if (!stack.empty() && !pendingKey.isEmpty())
                    stack.back().insert(pendingKey, QStringLiteral("dict"));
                pendingKeys.push_back(pendingKey);
                pendingKey.clear();
                stack.emplace_back();
            } else if (tag == QLatin1String("key")) {
                pendingKey = reader.readElementText();
            } else if (!stack.empty() && !pendingKey.isEmpty()) {
                stack.back().insert(pendingKey, tag);
                pendingKey.clear();
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("dict")) {
            if (stack.back().contains(QStringLiteral("self.captureFromDisplay")))
                best = stack.back();
            stack.pop_back();
            pendingKey = pendingKeys.back();
            pendingKeys.pop_back();
            pendingKey.clear();
        }
    }
    return best;
}

} // namespace

TEST(PresetArchive, RoundTripKeepsEveryStoredPropertyOffItsDefault)
{
    VK_REQUIRE_DISPLAY();
    QTemporaryDir folder;
    const PresetPtr fresh = Preset::initWithName(QStringLiteral("Everything changed"));
    const PresetPtr original = presettest::offDefaultPreset(folder.path());
    // Every property really is off its default (the screen's description is
    // the one exception: it must name a connected screen).
    for (int i = 0; i < Preset::FieldCount; ++i) {
        const auto field = static_cast<Preset::Field>(i);
        if (field == Preset::SelectedScreenID || field == Preset::Name)
            continue;
        EXPECT_NE(comparable(fresh->storedValue(field)), comparable(original->storedValue(field)))
            << Preset::storedProperties()[i].key.toStdString() << " is still at its default";
    }
    plat::ErrorPtr error;
    const PresetPtr read = presetRoundTrip(original, &error);
    ASSERT_TRUE(read) << (error ? error->localizedDescription().toStdString() : "");
    for (int i = 0; i < Preset::FieldCount; ++i) {
        const auto field = static_cast<Preset::Field>(i);
        EXPECT_EQ(comparable(original->storedValue(field)), comparable(read->storedValue(field)))
            << Preset::storedProperties()[i].key.toStdString();
    }
    EXPECT_FALSE(read->active());
}

TEST(PresetArchive, RawArchiveHoldsEachKeyWithItsCoderTypeAndPlistutilReadsIt)
{
    VK_REQUIRE_DISPLAY();
    const QString plistutil = QStandardPaths::findExecutable(QStringLiteral("plistutil"));
    ASSERT_FALSE(plistutil.isEmpty()) << "plistutil is missing";
    QTemporaryDir folder;
    const PresetPtr preset = presettest::offDefaultPreset(folder.path());
    const QString path = folder.filePath(QStringLiteral("preset.archive"));
    ASSERT_TRUE(plat::KeyedArchiver::archiveRootObject(preset, path));
    QProcess process;
    process.start(plistutil, {QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("xml")});
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QHash<QString, QString> kinds = presetElementKinds(process.readAllStandardOutput());
    ASSERT_FALSE(kinds.isEmpty());
    for (const Preset::StoredProperty &row : Preset::storedProperties()) {
        const QString kind = kinds.value(row.archiveKey());
        ASSERT_FALSE(kind.isEmpty()) << "no key " << row.archiveKey().toStdString();
        switch (row.coder) {
        case Preset::CoderType::Bool:
            EXPECT_TRUE(kind == QLatin1String("true") || kind == QLatin1String("false")) << row.key.toStdString();
            break;
        case Preset::CoderType::Int:
        case Preset::CoderType::Int64: EXPECT_EQ(kind, QStringLiteral("integer")) << row.key.toStdString(); break;
        case Preset::CoderType::Float: EXPECT_EQ(kind, QStringLiteral("real")) << row.key.toStdString(); break;
        case Preset::CoderType::Rect:
        case Preset::CoderType::Size:
            // Geometry is written as its text, an entry of $objects.
        case Preset::CoderType::Object:
            // A reference into $objects (plistutil writes a UID as a dict).
            EXPECT_EQ(kind, QStringLiteral("dict")) << row.key.toStdString();
            break;
        }
    }
    EXPECT_TRUE(kinds.contains(QStringLiteral("animateMouseClicksAnimationIdentifier")));
    EXPECT_FALSE(kinds.contains(QStringLiteral("self.animateMouseClicksAnimationIdentifier")));
}

TEST(PresetArchive, OldAndOddArchivesReadWithTheirFallbacks)
{
    VK_REQUIRE_DISPLAY();
    QTemporaryDir folder;
    const QSizeF screen = presetMainScreenSize();
    const QString gonePath = presettest::makeFile(folder.path(), QStringLiteral("gone.png"));
    const auto goneBookmark = BookmarkablePath::bookmarkablePathFromString(gonePath);
    QFile::remove(gonePath);
    QVariantMap goneScreen = presetMainScreenInfo();
    goneScreen.insert(QStringLiteral("screenNumber"), QStringLiteral("4242"));
    goneScreen.insert(QStringLiteral("name"), QStringLiteral("Gone display"));
    goneScreen.insert(QStringLiteral("modelNumber"), 999u);

    struct Case
    {
        const char *what;
        QVariantMap keys;
        std::function<void(const Preset &)> check;
    };
    const auto rectText = [](const QRectF &r) { return ScreenUniqueID::stringFromRect(r); };
    const std::vector<Case> cases = {
        {"an empty archive",
         {},
         [&](const Preset &p) {
             EXPECT_TRUE(p.minimizeWindowsWhenStartingRecording());
             EXPECT_TRUE(p.showCountdownTimer());
             EXPECT_TRUE(p.automaticallyAppendNumberToFileName());
             EXPECT_EQ(p.outputFileNameNumberCount(), 1u);
             EXPECT_EQ(p.outputFileNameNumberPadding(), 3u);
             EXPECT_FLOAT_EQ(p.selectedVideoCaptureFrameRate(), 30.0f);
             EXPECT_EQ(p.customVideoCaptureFrameRate(), 25);
             EXPECT_EQ(p.customVideoCaptureFrameRateFrequency(), 1);
             EXPECT_FLOAT_EQ(p.selectedOutputVideoFrameRate(), -2.0f);
             ASSERT_TRUE(p.outputAudioEncodingFormat());
             EXPECT_EQ(p.outputAudioEncodingFormat()->formatID(), plat::kAudioFormatIDMPEG4AAC);
             EXPECT_EQ(p.outputAudioBitRate(), 192000);
             EXPECT_EQ(p.outputAudioSampleRate(), 44100);
             EXPECT_TRUE(p.outputAudioChannelLayout());
             EXPECT_TRUE(p.mouseClickAnimationColor().isValid());
             EXPECT_TRUE(p.desktopBackgroundSolidColor().isValid());
             EXPECT_EQ(p.animateMouseClicksAnimationIdentifier(), kMouseAnimationCircleOutline);
             EXPECT_TRUE(p.project());
             EXPECT_TRUE(p.outputFileDestination());
             // Container, codec, size and custom output rate take a new
             // preset's values: a movie needs an extension, a size and a rate.
             EXPECT_EQ(p.outputFileContainer(), plat::kFileTypeQuickTimeMovie);
             EXPECT_EQ(p.outputVideoCodec(), QStringLiteral("automatic"));
             EXPECT_EQ(p.outputVideoSize(), QStringLiteral("same"));
             EXPECT_EQ(p.customOutputVideoFrameRate(), 25);
             EXPECT_EQ(p.customOutputVideoFrameRateFrequency(), 1);
             EXPECT_TRUE(p.selectedOutputVideoFrameRate() == -2.0f);
             EXPECT_TRUE(p.outputVideoFrameDuration().isValid());
             EXPECT_TRUE(p.exampleOutputFileName().endsWith(QLatin1String(".mov")));
             // A missing area becomes the whole screen.
             EXPECT_EQ(p.selectedArea(), QRectF(QPointF(0, 0), screen));
             EXPECT_TRUE(p.selectedAreaIsFullscreen());
         }},
        {"no full-screen key, area the size of the display",
         {{QStringLiteral("self.selectedArea"), rectText(QRectF(QPointF(0, 0), screen))},
          {QStringLiteral("self.selectedScreenID"), presetMainScreenInfo()}},
         [&](const Preset &p) { EXPECT_TRUE(p.selectedAreaIsFullscreen()); }},
        {"no full-screen key, a smaller area",
         {{QStringLiteral("self.selectedArea"), rectText(QRectF(0, 0, 640, 480))},
          {QStringLiteral("self.selectedScreenID"), presetMainScreenInfo()}},
         [&](const Preset &p) {
             EXPECT_FALSE(p.selectedAreaIsFullscreen());
             EXPECT_EQ(p.selectedArea(), QRectF(0, 0, 640, 480));
         }},
        {"an area partly off the display is clipped",
         {{QStringLiteral("self.selectedArea"), rectText(QRectF(screen.width() - 100, 10, 400, 300))},
          {QStringLiteral("self.selectedAreaIsFullscreen"), false}},
         [&](const Preset &p) { EXPECT_EQ(p.selectedArea(), QRectF(screen.width() - 100, 10, 100, 300)); }},
        {"a display that is gone reads as the main screen",
         {{QStringLiteral("self.selectedScreenID"), goneScreen}},
         [&](const Preset &p) {
             ASSERT_TRUE(p.selectedScreen());
             EXPECT_EQ(p.selectedScreenID().value(QStringLiteral("screenNumber")),
                       presetMainScreenInfo().value(QStringLiteral("screenNumber")));
         }},
        {"a screen description of the wrong kind is dropped",
         {{QStringLiteral("self.selectedScreenID"), QStringLiteral("not a dictionary")}},
         [&](const Preset &p) { EXPECT_TRUE(p.selectedScreen()); }},
        {"a deleted desktop image switches the image background off, a colour background stays",
         {{QStringLiteral("self.desktopBackground"), plat::variantFromObject(goneBookmark)},
          {QStringLiteral("self.changeDesktopBackgroundType"), 2}},
         [&](const Preset &p) {
             EXPECT_FALSE(p.desktopBackground());
             EXPECT_EQ(p.changeDesktopBackgroundType(), 0u);
         }},
        {"a colour background with a deleted image stays a colour background",
         {{QStringLiteral("self.desktopBackground"), plat::variantFromObject(goneBookmark)},
          {QStringLiteral("self.changeDesktopBackgroundType"), 1}},
         [&](const Preset &p) { EXPECT_EQ(p.changeDesktopBackgroundType(), 1u); }},
        {"a deleted watermark image switches the image watermark off",
         {{QStringLiteral("self.watermarkImage"), plat::variantFromObject(goneBookmark)},
          {QStringLiteral("self.useImageWatermark"), true}},
         [&](const Preset &p) {
             EXPECT_FALSE(p.watermarkImage());
             EXPECT_FALSE(p.useImageWatermark());
         }},
        {"a deleted output folder falls back to the movies folder",
         {{QStringLiteral("self.outputFileDestination"), plat::variantFromObject(goneBookmark)}},
         [&](const Preset &p) {
             ASSERT_TRUE(p.outputFileDestination());
             EXPECT_TRUE(p.outputFileDestination()->path().endsWith(QLatin1String("Vortiq Kelvane")));
         }},
        {"a pattern that is one string",
         {{QStringLiteral("self.outputFileNamePattern"), QStringLiteral("Take")}},
         [&](const Preset &p) { EXPECT_EQ(p.outputFileNamePattern(), QVariantList {QStringLiteral("Take")}); }},
        {"a pattern of the wrong kind is dropped and the name falls back",
         {{QStringLiteral("self.outputFileNamePattern"), 17}},
         [&](const Preset &p) {
             EXPECT_FALSE(p.storedValue(Preset::OutputFileNamePattern).isValid());
             EXPECT_TRUE(p.exampleOutputFileName().startsWith(QLatin1String("Recording")));
         }},
        {"numbers under text keys and text under number keys read as missing",
         {{QStringLiteral("self.name"), 12},
          {QStringLiteral("self.outputAudioBitRate"), QStringLiteral("lots")},
          {QStringLiteral("self.recordCamera"), QStringLiteral("yes")}},
         [&](const Preset &p) {
             EXPECT_TRUE(p.name().isNull());
             EXPECT_EQ(p.outputAudioBitRate(), 192000); // missing format: AAC at 192000
             EXPECT_FALSE(p.recordCamera());
         }},
        {"an unknown click animation becomes the halo",
         {{QStringLiteral("animateMouseClicksAnimationIdentifier"), QStringLiteral("sparkles")}},
         [&](const Preset &p) { EXPECT_EQ(p.animateMouseClicksAnimationIdentifier(), kMouseAnimationCircleOutline); }},
        {"a known click animation under the bare key is kept",
         {{QStringLiteral("animateMouseClicksAnimationIdentifier"), kMouseAnimationCircleFilled}},
         [&](const Preset &p) { EXPECT_EQ(p.animateMouseClicksAnimationIdentifier(), kMouseAnimationCircleFilled); }},
        {"an application that is no longer offered becomes the default viewer",
         {{QStringLiteral("self.postRecordAppLocation"),
           QVariantMap {{QStringLiteral("name"), QStringLiteral("Gone")}}}},
         [&](const Preset &p) {
             EXPECT_EQ(p.postRecordAppLocation(), Capabilities::sharedCapabilities().defaultVideoViewerApp());
         }},
        {"a camera start position of 1 is kept",
         {{QStringLiteral("self.recordCameraStartPosition"), 1}},
         [&](const Preset &p) { EXPECT_EQ(p.recordCameraStartPosition(), 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PresetPtr preset = presetReadOld(c.keys);
        if (preset)
            c.check(*preset);
    }
}

TEST(PresetArchive, CopiesAreInactiveAndIndependent)
{
    VK_REQUIRE_DISPLAY();
    QTemporaryDir folder;
    const PresetPtr original = presettest::offDefaultPreset(folder.path());
    original->activate();
    const PresetPtr copy = original->copy();
    EXPECT_FALSE(copy->active());
    for (int i = 0; i < Preset::FieldCount; ++i) {
        const auto field = static_cast<Preset::Field>(i);
        EXPECT_EQ(comparable(original->storedValue(field)), comparable(copy->storedValue(field)))
            << Preset::storedProperties()[i].key.toStdString();
    }
    EXPECT_NE(copy->project(), original->project());
    copy->project()->setEncodingFrameDuration(plat::MediaTime::make(1, 60));
    EXPECT_DOUBLE_EQ(original->project()->encodingFrameDuration().seconds(), 1.0 / 25);
    copy->setSelectedCameraIDStack({QStringLiteral("other")});
    EXPECT_EQ(original->selectedCameraIDStack().first(), QStringLiteral("camera-b"));
    if (original->audioInputDeviceChannelMapping()) {
        EXPECT_NE(copy->audioInputDeviceChannelMapping(), original->audioInputDeviceChannelMapping());
        copy->audioInputDeviceChannelMapping()->channelAtIndex(0)->setVolume(0.1f);
        EXPECT_FLOAT_EQ(original->audioInputDeviceChannelMapping()->channelAtIndex(0)->volume(), 0.75f);
    }
    // The merge switch is copied as it is: the copy keeps the audio settings.
    EXPECT_TRUE(copy->mergeAudioTracks());
    EXPECT_EQ(copy->outputAudioEncodingFormat()->formatID(), plat::kAudioFormatIDLinearPCM);
    EXPECT_EQ(copy->outputAudioSampleRate(), 48000);
}

// Writes tests/fixtures/presets/presets.archive. A tool, not a test: run by
// hand under the test services with --gtest_also_run_disabled_tests and
// VK_WRITE_PRESETS_FIXTURE set to the file to write.
TEST(PresetArchive, DISABLED_WriteFixture)
{
    const QByteArray target = qgetenv("VK_WRITE_PRESETS_FIXTURE");
    ASSERT_FALSE(target.isEmpty()) << "VK_WRITE_PRESETS_FIXTURE names the file to write";
    QTemporaryDir folder;
    auto manager = std::make_shared<PresetManager>();
    manager->addPreset(presettest::offDefaultPreset(folder.path()));
    manager->addPreset(Preset::initWithName(QStringLiteral("Plain")));
    manager->setSelectedPreset(manager->presets().back());
    ASSERT_TRUE(plat::KeyedArchiver::archiveRootObject(manager, QString::fromLocal8Bit(target)));
}

TEST(PresetArchive, PresetsFileOfAnEarlierBuildReadsPropertyForProperty)
{
    VK_REQUIRE_DISPLAY();
    plat::ErrorPtr error;
    const auto manager = PresetManager::managerFromFile(vktest::fixturePath(QStringLiteral("presets/presets.archive")),
                                                        &error);
    ASSERT_TRUE(manager) << (error ? error->localizedDescription().toStdString() : "");
    const auto presets = manager->presets();
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(manager->selectedPreset(), presets[1]);
    EXPECT_EQ(manager->defaultPreset(), presets[0]);
    EXPECT_TRUE(presets[0]->active());
    const Preset &p = *presets[0];
    EXPECT_EQ(p.name(), QStringLiteral("Everything changed"));
    ASSERT_TRUE(p.project());
    EXPECT_DOUBLE_EQ(p.project()->encodingFrameDuration().seconds(), 1.0 / 25);
    EXPECT_FALSE(p.captureFromDisplay());
    EXPECT_EQ(p.selectedArea(), QRectF(10, 20, 300, 200));
    EXPECT_FALSE(p.selectedAreaIsFullscreen());
    EXPECT_TRUE(p.recordCamera());
    EXPECT_EQ(p.recordCameraStartPosition(), 2);
    EXPECT_DOUBLE_EQ(p.recordCameraPIPState().value(kCameraPIPStateOpacity).toDouble(), 0.5);
    EXPECT_EQ(p.selectedCameraIDStack(), (QStringList {QStringLiteral("camera-b"), QStringLiteral("camera-a")}));
    EXPECT_EQ(p.selectedIOSDeviceIDStack(), QStringList {QStringLiteral("phone-1")});
    EXPECT_TRUE(p.selectedAudioInputDeviceIDStack().contains(QStringLiteral("gone-microphone")));
    EXPECT_EQ(p.lastKnownIOSDeviceScreenSize(), QSizeF(750, 1334));
    EXPECT_FLOAT_EQ(p.selectedVideoCaptureFrameRate(), -1.0f);
    EXPECT_EQ(p.customVideoCaptureFrameRate(), 2);
    EXPECT_EQ(p.customVideoCaptureFrameRateFrequency(), 5);
    // The bookmarked files of the build that wrote it are gone here.
    EXPECT_EQ(p.changeDesktopBackgroundType(), 0u);
    EXPECT_FALSE(p.desktopBackground());
    EXPECT_EQ(p.desktopBackgroundSolidColor().toRgb(), QColor::fromRgbF(1, 0, 0).toRgb());
    EXPECT_TRUE(p.hideDesktopIcons());
    EXPECT_FALSE(p.minimizeWindowsWhenStartingRecording());
    EXPECT_FALSE(p.recordApplicationAudio());
    EXPECT_FLOAT_EQ(p.applicationAudioVolume(), 0.5f);
    EXPECT_FALSE(p.monitorApplicationAudio());
    EXPECT_FALSE(p.recordAudioInputDevice());
    EXPECT_FLOAT_EQ(p.audioInputDeviceVolume(), 0.25f);
    EXPECT_TRUE(p.monitorAudioInputDevice());
    EXPECT_TRUE(p.applyDynamics());
    EXPECT_DOUBLE_EQ(p.dynamicsSettings().value(QStringLiteral("threshold")).toDouble(), -12.5);
    EXPECT_TRUE(p.applyCompressor());
    EXPECT_EQ(p.compressorSettings().value(QStringLiteral("ratio")).toInt(), 4);
    EXPECT_TRUE(p.applyGraphicEQ());
    EXPECT_EQ(p.graphicEQSettings().value(QStringLiteral("band0")).toString(), QStringLiteral("+3"));
    EXPECT_EQ(p.startRecordingTimerType(), 2u);
    EXPECT_EQ(p.startRecordingDurationQuantity(), 7);
    EXPECT_EQ(p.startRecordingDurationMultiplier(), 60);
    EXPECT_EQ(p.startRecordingTimeTime(), QDateTime(QDate(2026, 3, 4), QTime(9, 30, 15), QTimeZone::utc()));
    EXPECT_EQ(p.startRecordingTimeDay(), 1);
    EXPECT_EQ(p.stopRecordingTimerType(), 1u);
    EXPECT_EQ(p.stopRecordingDurationQuantity(), 9);
    EXPECT_EQ(p.stopRecordingDurationMultiplier(), 3600);
    EXPECT_EQ(p.stopRecordingTimeTime(), QDateTime(QDate(2026, 3, 4), QTime(11, 45, 0), QTimeZone::utc()));
    EXPECT_EQ(p.stopRecordingTimeDay(), 1);
    EXPECT_TRUE(p.playStopRecordingHintSound());
    EXPECT_EQ(p.stopRecordingHintSecondsBefore(), 30);
    EXPECT_EQ(p.stopRecordingHintSound(), QStringLiteral("bell"));
    EXPECT_FALSE(p.showMousePointer());
    EXPECT_TRUE(p.animateMouseClicks());
    EXPECT_EQ(p.animateMouseClicksAnimationIdentifier(), kMouseAnimationCircleFilled);
    EXPECT_EQ(p.mouseClickAnimationColor().toRgb(), QColor::fromRgbF(0, 0, 1, 0.5f).toRgb());
    for (bool value : {p.showMouseClickModifiers(), p.showMouseClickName(), p.showMouseClickCount(),
                       p.showKeypressesNearMouse(), p.visualiseMouseWheelScroll(), p.makeSoundOnMouseClick(),
                       p.visualiseTrackpadGestures(), p.visualiseKeyPresses(), p.forceKeysToUppercase(),
                       p.removeDuplicateKeyPresses(), p.useTextWatermark(), p.useTimestampWatermark()})
        EXPECT_TRUE(value);
    EXPECT_EQ(p.visualiseKeyPressesType(), 1u);
    EXPECT_EQ(p.watermarkText(), QStringLiteral("© Démo"));
    EXPECT_FALSE(p.useImageWatermark()); // its image is gone
    EXPECT_FALSE(p.watermarkImage());
    ASSERT_TRUE(p.outputFileDestination());
    EXPECT_TRUE(p.outputFileDestination()->path().endsWith(QLatin1String("Vortiq Kelvane")));
    EXPECT_EQ(comparable(p.storedValue(Preset::OutputFileNamePattern)),
              QVariant(QVariantList {QStringLiteral("token:7"), QStringLiteral(" - "), QStringLiteral("token:0")}));
    EXPECT_FALSE(p.automaticallyAppendNumberToFileName());
    EXPECT_EQ(p.outputFileNameNumberCount(), 42u);
    EXPECT_EQ(p.outputFileNameNumberPadding(), 5u);
    EXPECT_EQ(p.outputFileContainer(), plat::kFileTypeMPEG4);
    EXPECT_EQ(p.outputVideoCodec(), plat::kVideoCodecH264);
    EXPECT_FLOAT_EQ(p.selectedOutputVideoFrameRate(), -1.0f);
    EXPECT_EQ(p.customOutputVideoFrameRate(), 12);
    EXPECT_EQ(p.customOutputVideoFrameRateFrequency(), 2);
    EXPECT_EQ(p.outputVideoSize(), QStringLiteral("half"));
    EXPECT_TRUE(p.outputUseRetinaResolution());
    EXPECT_TRUE(p.automaticallyReencodeAfterRecording());
    EXPECT_FLOAT_EQ(p.storedOutputVideoQuality(), 55.0f);
    ASSERT_TRUE(p.outputAudioEncodingFormat());
    EXPECT_EQ(p.outputAudioEncodingFormat()->formatID(), plat::kAudioFormatIDLinearPCM);
    EXPECT_EQ(p.outputAudioBitRate(), 0);
    EXPECT_EQ(p.outputAudioSampleRate(), 48000);
    ASSERT_TRUE(p.outputAudioChannelLayout());
    EXPECT_EQ(p.outputAudioChannelLayout()->channels(), 1u);
    EXPECT_TRUE(p.mergeAudioTracks());
    EXPECT_EQ(p.previousOutputAudioSettings().value(QStringLiteral("bitRate")).toInt(), 128000);
    EXPECT_EQ(p.previousOutputAudioSettings().value(QStringLiteral("sampleRate")).toInt(), 44100);
    EXPECT_EQ(p.postRecordingAction(), 3u);
    EXPECT_EQ(p.nsSharingServiceNameToShareTo(), QStringLiteral("Facebook"));
    EXPECT_FALSE(p.showCountdownTimer());
    const Preset &plain = *presets[1];
    EXPECT_EQ(plain.name(), QStringLiteral("Plain"));
    EXPECT_TRUE(plain.captureFromDisplay());
    EXPECT_EQ(plain.outputVideoSize(), QStringLiteral("same"));
}
