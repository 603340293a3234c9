#include "Preferences/VortiqKelvanePreferences.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Audio/DefaultSystemOutputAudioDevice.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QRectF>

namespace {

plat::UserDefaults &prefsStore() { return plat::UserDefaults::standardUserDefaults(); }

// Every registered key and the frame keys back to what a new user has.
void forgetEverythingStored()
{
    VortiqKelvanePreferences::defaultController();
    for (const QString &key : VortiqKelvanePreferences::registeredDefaults().keys())
        prefsStore().removeObjectForKey(key);
    for (const QString &frame : {kWindowLastBasicFrame, kWindowLastAdvancedFrame})
        for (const char *part : {".x", ".y", ".width", ".height"})
            prefsStore().removeObjectForKey(frame + QLatin1String(part));
}

class PreferencesFreshStore : public ::testing::Test
{
protected:
    void SetUp() override { forgetEverythingStored(); }
    void TearDown() override { forgetEverythingStored(); }
    VortiqKelvanePreferences &prefs = VortiqKelvanePreferences::defaultController();
};

TEST_F(PreferencesFreshStore, RegistersThirtyEightDefaultsThatAFreshStoreAnswers)
{
    const QVariantMap &defaults = VortiqKelvanePreferences::registeredDefaults();
    ASSERT_EQ(defaults.size(), 38);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        EXPECT_EQ(prefsStore().objectForKey(it.key()), it.value()) << qPrintable(it.key());

    struct BoolCase
    {
        QString key;
        bool value;
    };
    const BoolCase bools[] = {
        {kShouldSwitchBackAudioOnWindowClose, true},
        {kShowStatusInMenuBar, true},
        {kDisableModeSwitchingAnimations, false},
        {kAllowStatisticsCollection, true},
        {QStringLiteral("kSegmentSnappingEnabled"), true},
        {kResetAudioIfDefaultAudioDeviceChanged, true},
        {QStringLiteral("automaticallyManageCameraQuality"), false},
        {kShowCaptureGuideBeforeRecording, false},
        {kShowCaptureGuideDuringRecording, false},
        {kDontShowAccessibilityWarning, false},
        {kDontShowRecordingWhileEncodingWarning, false},
        {kDontShowAbortOrRetakeRecordingWarning, false},
        {QStringLiteral("playCountdownSounds"), false},
        {QStringLiteral("previewWindowIsDocked"), true},
        {kShouldAutomaticallyAdjustCaptureAreaIfScreenNotPresent, true},
        {kDebuggingSaveEncodedPixelBuffers, false},
        {QStringLiteral("kEnableColorCorrection"), true},
        {kSaveMovieFragments, false},
        {kShortcutsEnabled, true},
        {QStringLiteral("enableCountdown"), true},
    };
    for (const BoolCase &c : bools) {
        ASSERT_TRUE(defaults.contains(c.key)) << qPrintable(c.key);
        EXPECT_EQ(prefsStore().boolForKey(c.key), c.value) << qPrintable(c.key);
    }
    EXPECT_EQ(prefsStore().integerForKey(kStopRecordingWhenLowOnSpaceThreshold), 10000000000LL);
    EXPECT_EQ(prefsStore().integerForKey(QStringLiteral("kRecentRecordingsPopoverCount")), 3);
    EXPECT_EQ(prefsStore().integerForKey(kCaptureGuideWidth), 5);
    EXPECT_EQ(prefsStore().integerForKey(kSaveMovieFragmentsTimeInSeconds), 60);
    EXPECT_EQ(VortiqKelvanePreferences::recentlySelectedAudioDevices(),
              QStringList {DefaultSystemOutputAudioDevice::defaultSystemOutputAudioDeviceUniqueID()});

    // The typed front reads the same.
    EXPECT_TRUE(prefs.shortcutsEnabled());
    EXPECT_TRUE(prefs.shouldAutomaticallyAdjustCaptureAreaIfScreenNotPresent());
    EXPECT_FALSE(prefs.dontShowRecordingWhileEncodingWarning());
    EXPECT_FALSE(prefs.dontShowAbortOrRetakeRecordingWarning());
    EXPECT_EQ(prefs.recentRecordingsRemainingPopoverCount(), 3);
    EXPECT_EQ(prefs.lastBasicFrame(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(prefs.lastAdvancedFrame(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(prefs.stopRecordingWhenLowOnSpaceThreshold(), 10000000000ULL);
    EXPECT_EQ(prefs.captureGuideWidth(), 5U);
    EXPECT_EQ(prefs.captureGuideColorIdle(), QColor::fromRgbF(0, 1, 0));
    EXPECT_EQ(prefs.captureGuideColorPaused(), QColor::fromRgbF(1, 1, 0));
    EXPECT_EQ(prefs.captureGuideColorRecording(), QColor::fromRgbF(1, 0, 0));
    // A colour key without data reads as no colour.
    prefsStore().setObject(QByteArray(), kCaptureGuideColorIdle);
    EXPECT_FALSE(prefs.captureGuideColorIdle().isValid());
}

TEST_F(PreferencesFreshStore, DefaultShortcutsAndTheirTexts)
{
    struct Case
    {
        QString key;
        quint16 keyCode;
        quint64 flags;
        const char *numbers;
        const char *text;
    };
    const Case cases[] = {
        {QStringLiteral("shortcutStartRecording"), 18, 0x120000, "18-1179648", "Shift+Super+1"},
        {QStringLiteral("shortcutStopRecording"), 19, 0x120000, "19-1179648", "Shift+Super+2"},
        {QStringLiteral("shortcutAbortRecording"), 51, 0x120000, "51-1179648", nullptr},
        {QStringLiteral("shortcutPauseRecording"), 35, 0x120000, "35-1179648", "Shift+Super+P"},
        {QStringLiteral("shortcutRetakeRecording"), 15, 0x120000, "15-1179648", "Shift+Super+R"},
        {QStringLiteral("kShortcutCameraFullScreen"), 18, 0x140000, "18-1310720", "Ctrl+Super+1"},
        {QStringLiteral("kShortcutCameraPictureInPicture"), 19, 0x140000, "19-1310720", "Ctrl+Super+2"},
        {QStringLiteral("kShortcutCameraHidden"), 20, 0x140000, "20-1310720", "Ctrl+Super+3"},
        {QStringLiteral("kShortcutSelectArea"), 0, 0x120000, "0-1179648", "Shift+Super+A"},
        {QStringLiteral("kShortcutToggleControlPanel"), 47, 0x180000, "47-1572864", "Alt+Super+."},
    };
    const auto &table = VortiqKelvanePreferences::shortcutDefaults();
    ASSERT_EQ(table.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(*table[i].key, c.key);
        const QVariantMap stored = prefsStore().dictionaryForKey(c.key);
        EXPECT_EQ(stored.size(), 2) << qPrintable(c.key);
        EXPECT_EQ(stored.value(kShortcutKeyCodeKey).toUInt(), c.keyCode) << qPrintable(c.key);
        EXPECT_EQ(stored.value(kShortcutModifierFlagsKey).toULongLong(), c.flags) << qPrintable(c.key);
        EXPECT_EQ(VortiqKelvanePreferences::keyCodeAndModifiersStringForShortcut(c.key), QLatin1String(c.numbers));
        if (c.text) {
            EXPECT_EQ(VortiqKelvanePreferences::stringForShortcut(c.key), QLatin1String(c.text));
        }
    }
    EXPECT_TRUE(VortiqKelvanePreferences::stringForShortcut(kShortcutAbortRecording).startsWith("Shift+Super+"));

    // A key without a shortcut reads as zeros.
    prefsStore().setObject(QStringLiteral("not a shortcut"), kShortcutStopRecording);
    EXPECT_EQ(VortiqKelvanePreferences::keyCodeAndModifiersStringForShortcut(kShortcutStopRecording), "0-0");

    // Key paths: eleven, each "values." and its key.
    const QSet<QString> paths = VortiqKelvanePreferences::keyPathsForAllShortcuts();
    EXPECT_EQ(paths.size(), 11);
    EXPECT_TRUE(paths.contains(QStringLiteral("values.kShortcutsEnabled")));
    EXPECT_TRUE(paths.contains(QStringLiteral("values.shortcutStartRecording")));
    EXPECT_EQ(VortiqKelvanePreferences::keyForKeyPath(QStringLiteral("values.kShortcutSelectArea")),
              kShortcutSelectArea);
}

TEST_F(PreferencesFreshStore, ResetShortcutsRestoresDefaultsWhateverTheUserStored)
{
    prefsStore().setObject(VortiqKelvanePreferences::shortcutDictionary(0x40000, 8), kShortcutStartRecording);
    prefsStore().setObject(QVariantMap(), kShortcutStopRecording); // cleared in the recorder
    prefs.setShortcutsEnabled(false);
    // The defaults are independent of what is stored.
    EXPECT_EQ(kShortcutStartRecordingDefault, VortiqKelvanePreferences::shortcutDictionary(0x120000, 18));
    EXPECT_EQ(VortiqKelvanePreferences::keyCodeAndModifiersStringForShortcut(kShortcutStartRecording), "8-262144");

    prefs.resetShortcuts();
    EXPECT_EQ(VortiqKelvanePreferences::keyCodeAndModifiersStringForShortcut(kShortcutStartRecording), "18-1179648");
    EXPECT_EQ(VortiqKelvanePreferences::keyCodeAndModifiersStringForShortcut(kShortcutStopRecording), "19-1179648");
    EXPECT_FALSE(prefs.shortcutsEnabled());

    prefs.setRecentRecordingsRemainingPopoverCount(0);
    prefs.resetPopovers();
    EXPECT_EQ(prefs.recentRecordingsRemainingPopoverCount(), 3);
}

TEST_F(PreferencesFreshStore, WarningSwitchesAreStoredAsIntegersAndFramesAtSinglePrecision)
{
    prefs.setDontShowRecordingWhileEncodingWarning(true);
    const QVariant stored = prefsStore().objectForKey(kDontShowRecordingWhileEncodingWarning);
    EXPECT_EQ(stored.typeId(), QMetaType::LongLong);
    EXPECT_EQ(stored.toLongLong(), 1);
    EXPECT_TRUE(prefs.dontShowRecordingWhileEncodingWarning());
    prefs.setDontShowAbortOrRetakeRecordingWarning(true);
    EXPECT_EQ(prefsStore().objectForKey(kDontShowAbortOrRetakeRecordingWarning).toLongLong(), 1);
    prefs.setDontShowAbortOrRetakeRecordingWarning(false);
    EXPECT_EQ(prefsStore().objectForKey(kDontShowAbortOrRetakeRecordingWarning).toLongLong(), 0);
    EXPECT_FALSE(prefs.dontShowAbortOrRetakeRecordingWarning());

    const QRectF frame(10.1, -20.3, 800.7, 600.9);
    prefs.setLastBasicFrame(frame);
    const QRectF back = prefs.lastBasicFrame();
    EXPECT_EQ(back.x(), double(float(10.1)));
    EXPECT_NE(back.x(), 10.1);
    EXPECT_EQ(back.y(), double(float(-20.3)));
    EXPECT_EQ(back.width(), double(float(800.7)));
    EXPECT_EQ(back.height(), double(float(600.9)));
    EXPECT_EQ(prefsStore().floatForKey(QStringLiteral("lastBasicFrame.width")), float(800.7));
    EXPECT_EQ(prefs.lastAdvancedFrame(), QRectF(0, 0, 0, 0));
}

TEST_F(PreferencesFreshStore, RecentPreviewDevicesAreUniqueNewestFirstAndBounded)
{
    int announced = 0;
    plat::ObservationToken token = plat::NotificationCenter::defaultCenter().addObserver(
        kDefaultPreviewAudioDeviceChanged, {}, [&](const plat::Notification &) { ++announced; });
    const QString a = QStringLiteral("vk-test-device-A");
    const QString b = QStringLiteral("vk-test-device-B");
    VortiqKelvanePreferences::pushDeviceUIDOntoRecentlyUsedStack(a);
    VortiqKelvanePreferences::pushDeviceUIDOntoRecentlyUsedStack(b);
    VortiqKelvanePreferences::pushDeviceUIDOntoRecentlyUsedStack(a);
    VortiqKelvanePreferences::pushDeviceUIDOntoRecentlyUsedStack(QString());
    const QString proxy = DefaultSystemOutputAudioDevice::defaultSystemOutputAudioDeviceUniqueID();
    EXPECT_EQ(VortiqKelvanePreferences::recentlySelectedAudioDevices(), (QStringList {a, b, proxy}));
    EXPECT_EQ(announced, 3);

    for (int i = 0; i < 30; ++i)
        VortiqKelvanePreferences::pushDeviceUIDOntoRecentlyUsedStack(QStringLiteral("device-%1").arg(i));
    const QStringList list = VortiqKelvanePreferences::recentlySelectedAudioDevices();
    ASSERT_EQ(list.size(), VortiqKelvanePreferences::kRecentPreviewDevicesLimit);
    EXPECT_EQ(list.first(), QStringLiteral("device-29"));
    EXPECT_EQ(list.last(), QStringLiteral("device-10"));
    plat::NotificationCenter::removeObserver(token);
}

TEST_F(PreferencesFreshStore, PreviewDeviceIsTheNewestPresentOneElseTheDefaultOutputProxy)
{
    ASSERT_TRUE(vktest::hasPulseServer());
    std::shared_ptr<AudioDevice> present;
    ASSERT_TRUE(vktest::waitUntil([&] {
        for (const auto &device : AudioDevice::outputDevices())
            if (device && !device->deviceUID().isEmpty()
                && device->deviceUID() != DefaultSystemOutputAudioDevice::defaultSystemOutputAudioDeviceUniqueID())
                present = device;
        return bool(present);
    }));
    // Unplugged devices (names no device has) are skipped, never removed.
    VortiqKelvanePreferences::setPreviewOutputDevice(present);
    VortiqKelvanePreferences::pushDeviceUIDOntoRecentlyUsedStack(QStringLiteral("vk-unplugged-B"));
    std::shared_ptr<AudioDevice> chosen = VortiqKelvanePreferences::previewOutputDevice();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->deviceUID(), present->deviceUID());
    EXPECT_EQ(VortiqKelvanePreferences::recentlySelectedAudioDevices().first(), QStringLiteral("vk-unplugged-B"));

    prefsStore().setObject(QVariantList {QStringLiteral("vk-unplugged-B"), QStringLiteral("vk-unplugged-A")},
                           kDefaultPreviewAudioDeviceRecentStack);
    chosen = VortiqKelvanePreferences::previewOutputDevice();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->deviceUID(), AudioDevice::proxiedDefaultSystemOutput()->deviceUID());
}

} // namespace
