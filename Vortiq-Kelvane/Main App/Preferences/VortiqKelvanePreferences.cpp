#include "Preferences/VortiqKelvanePreferences.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/ModifierFlags.h"
#include "Platform/Input/VirtualKey.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Audio/DefaultSystemOutputAudioDevice.h"
#include "QLXShared/Source/Logging/Defaults/KeyComboTransformer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/RectSanity.h"
#include "QLXShared/Source/Utils/Utils.h"
#include "QLXShared/Source/Utils/Version.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/SegmentArchiveValues.h"
#include "QLXSharedEditing/Source/UI/KeyModifiers.h"

#include <algorithm>
#include <limits>

const QString kDefaultPreviewAudioDeviceRecentStack = QStringLiteral("kDefaultPreviewAudioDeviceRecentStack");
const QString kShouldSwitchBackAudioOnWindowClose = QStringLiteral("kShouldSwitchBackAudioOnWindowClose");
const QString kShowStatusInMenuBar = QStringLiteral("kShowStatusInMenuBar");
const QString kDisableModeSwitchingAnimations = QStringLiteral("kDisableModeSwitchingAnimations");
const QString kStopRecordingWhenLowOnSpaceThreshold = QStringLiteral("kStopRecordingWhenLowOnSpaceThreshold");
const QString kAllowStatisticsCollection = QStringLiteral("kAllowStatisticsCollection");
const QString kRecentRecordingsRemainingPopoverCount = QStringLiteral("kRecentRecordingsPopoverCount");
const QString kResetAudioIfDefaultAudioDeviceChanged = QStringLiteral("kResetAudioIfDefaultAudioDeviceChanged");
const QString kAutomaticallyManageCameraQuality = QStringLiteral("automaticallyManageCameraQuality");
const QString kShowCaptureGuideBeforeRecording = QStringLiteral("kShowCaptureGuideBeforeRecording");
const QString kShowCaptureGuideDuringRecording = QStringLiteral("kShowCaptureGuideDuringRecording");
const QString kCaptureGuideWidth = QStringLiteral("kCaptureGuideWidth");
const QString kCaptureGuideColorIdle = QStringLiteral("kCaptureGuideColorIdle");
const QString kCaptureGuideColorPaused = QStringLiteral("kCaptureGuideColorPaused");
const QString kCaptureGuideColorRecording = QStringLiteral("kCaptureGuideColorRecording");
const QString kDontShowAccessibilityWarning = QStringLiteral("kDontShowAccessibilityWarning");
const QString kDontShowRecordingWhileEncodingWarning = QStringLiteral("kDontShowRecordingWhileEncodingWarning");
const QString kDontShowAbortOrRetakeRecordingWarning = QStringLiteral("kDontShowAbortOrRetakeRecordingWarning");
const QString kPlayCountdownSounds = QStringLiteral("playCountdownSounds");
const QString kPreviewWindowIsDocked = QStringLiteral("previewWindowIsDocked");
const QString kShouldAutomaticallyAdjustCaptureAreaIfScreenNotPresent = QStringLiteral(
    "kShouldAutomaticallyAdjustCaptureAreaIfScreenNotPresent");
const QString kDebuggingSaveEncodedPixelBuffers = QStringLiteral("kDebuggingSaveEncodedPixelBuffers");
const QString kSaveMovieFragments = QStringLiteral("kSaveMovieFragments");
const QString kSaveMovieFragmentsTimeInSeconds = QStringLiteral("kSaveMovieFragmentsTimeInSeconds");
const QString kShortcutsEnabled = QStringLiteral("kShortcutsEnabled");
const QString kEnableCountdown = QStringLiteral("enableCountdown");
const QString kWindowLastBasicFrame = QStringLiteral("lastBasicFrame");
const QString kWindowLastAdvancedFrame = QStringLiteral("lastAdvancedFrame");

const QString kShortcutStartRecording = QStringLiteral("shortcutStartRecording");
const QString kShortcutStopRecording = QStringLiteral("shortcutStopRecording");
const QString kShortcutAbortRecording = QStringLiteral("shortcutAbortRecording");
const QString kShortcutPauseRecording = QStringLiteral("shortcutPauseRecording");
const QString kShortcutRetakeRecording = QStringLiteral("shortcutRetakeRecording");
const QString kShortcutCameraFullScreen = QStringLiteral("kShortcutCameraFullScreen");
const QString kShortcutCameraPictureInPicture = QStringLiteral("kShortcutCameraPictureInPicture");
const QString kShortcutCameraHidden = QStringLiteral("kShortcutCameraHidden");
const QString kShortcutSelectArea = QStringLiteral("kShortcutSelectArea");
const QString kShortcutToggleControlPanel = QStringLiteral("kShortcutToggleControlPanel");

const QString kShortcutKeyCodeKey = QStringLiteral("keyCode");
const QString kShortcutModifierFlagsKey = QStringLiteral("modifierFlags");

const QString kDefaultPreviewAudioDeviceChanged = QStringLiteral("kDefaultPreviewAudioDeviceChanged");

namespace {

using plat::ModifierFlags;
using plat::VirtualKey;

constexpr quint64 kShiftCommand = ModifierFlags::kShift | ModifierFlags::kCommand;
constexpr quint64 kControlCommand = ModifierFlags::kControl | ModifierFlags::kCommand;
constexpr quint64 kOptionCommand = ModifierFlags::kOption | ModifierFlags::kCommand;
constexpr qint64 kDefaultLowSpaceThresholdBytes = 10000000000LL;
const QString kBindingKeyPathPrefix = QStringLiteral("values.");

QVariantMap makeShortcut(quint64 modifierFlags, quint16 keyCode)
{
    return {{kShortcutKeyCodeKey, QVariant::fromValue<quint16>(keyCode)},
            {kShortcutModifierFlagsKey, QVariant::fromValue<qulonglong>(modifierFlags)}};
}

bool systemHasModernModeSwitching()
{
    const std::shared_ptr<const Version> version = Utils::systemVersion();
    return version && version->isElCapitanOrAbove();
}

} // namespace

const QVariantMap kShortcutStartRecordingDefault = makeShortcut(kShiftCommand, VirtualKey::k1);
const QVariantMap kShortcutStopRecordingDefault = makeShortcut(kShiftCommand, VirtualKey::k2);
const QVariantMap kShortcutAbortRecordingDefault = makeShortcut(kShiftCommand, VirtualKey::kDelete);
const QVariantMap kShortcutPauseRecordingDefault = makeShortcut(kShiftCommand, VirtualKey::kP);
const QVariantMap kShortcutRetakeRecordingDefault = makeShortcut(kShiftCommand, VirtualKey::kR);
const QVariantMap kShortcutCameraFullScreenDefault = makeShortcut(kControlCommand, VirtualKey::k1);
const QVariantMap kShortcutCameraPictureInPictureDefault = makeShortcut(kControlCommand, VirtualKey::k2);
const QVariantMap kShortcutCameraHiddenDefault = makeShortcut(kControlCommand, VirtualKey::k3);
const QVariantMap kShortcutSelectAreaDefault = makeShortcut(kShiftCommand, VirtualKey::kA);
const QVariantMap kShortcutToggleControlPanelDefault = makeShortcut(kOptionCommand, VirtualKey::kPeriod);

QVariantMap VortiqKelvanePreferences::shortcutDictionary(quint64 modifierFlags, quint16 keyCode)
{
    return makeShortcut(modifierFlags, keyCode);
}

const std::vector<VortiqKelvanePreferences::ShortcutDefault> &VortiqKelvanePreferences::shortcutDefaults()
{
    static const std::vector<ShortcutDefault> table {
        {&kShortcutStartRecording, &kShortcutStartRecordingDefault},
        {&kShortcutStopRecording, &kShortcutStopRecordingDefault},
        {&kShortcutAbortRecording, &kShortcutAbortRecordingDefault},
        {&kShortcutPauseRecording, &kShortcutPauseRecordingDefault},
        {&kShortcutRetakeRecording, &kShortcutRetakeRecordingDefault},
        {&kShortcutCameraFullScreen, &kShortcutCameraFullScreenDefault},
        {&kShortcutCameraPictureInPicture, &kShortcutCameraPictureInPictureDefault},
        {&kShortcutCameraHidden, &kShortcutCameraHiddenDefault},
        {&kShortcutSelectArea, &kShortcutSelectAreaDefault},
        {&kShortcutToggleControlPanel, &kShortcutToggleControlPanelDefault},
    };
    return table;
}

const QVariantMap &VortiqKelvanePreferences::registeredDefaults()
{
    // Built once per run: the recent list's proxy identifier, the system
    // version and the archived colours are taken at that moment.
    static const QVariantMap defaults = [] {
        QVariantMap map;
        map.insert(kDefaultPreviewAudioDeviceRecentStack,
                   QVariantList {DefaultSystemOutputAudioDevice::defaultSystemOutputAudioDeviceUniqueID()});
        map.insert(kShouldSwitchBackAudioOnWindowClose, true);
        map.insert(kShowStatusInMenuBar, true);
        map.insert(kDisableModeSwitchingAnimations, !systemHasModernModeSwitching());
        map.insert(kStopRecordingWhenLowOnSpaceThreshold, kDefaultLowSpaceThresholdBytes);
        map.insert(kAllowStatisticsCollection, true);
        map.insert(kRecentRecordingsRemainingPopoverCount, kDefaultRecentRecordingsPopoverCount);
        map.insert(kSegmentSnappingEnabled, true);
        map.insert(kResetAudioIfDefaultAudioDeviceChanged, true);
        map.insert(kAutomaticallyManageCameraQuality, false);
        map.insert(kShowCaptureGuideBeforeRecording, false);
        map.insert(kShowCaptureGuideDuringRecording, false);
        map.insert(kCaptureGuideWidth, qint64(5));
        map.insert(kCaptureGuideColorIdle, SegmentArchiveValues::archivedColour(QColor::fromRgbF(0, 1, 0)));
        map.insert(kCaptureGuideColorPaused, SegmentArchiveValues::archivedColour(QColor::fromRgbF(1, 1, 0)));
        map.insert(kCaptureGuideColorRecording, SegmentArchiveValues::archivedColour(QColor::fromRgbF(1, 0, 0)));
        map.insert(kDontShowAccessibilityWarning, false);
        map.insert(kDontShowRecordingWhileEncodingWarning, false);
        map.insert(kDontShowAbortOrRetakeRecordingWarning, false);
        map.insert(kPlayCountdownSounds, false);
        map.insert(kPreviewWindowIsDocked, true);
        map.insert(kShouldAutomaticallyAdjustCaptureAreaIfScreenNotPresent, true);
        map.insert(kDebuggingSaveEncodedPixelBuffers, false);
        map.insert(kEnableColorCorrection, true);
        map.insert(kSaveMovieFragments, false);
        map.insert(kSaveMovieFragmentsTimeInSeconds, qint64(60));
        map.insert(kShortcutsEnabled, true);
        for (const ShortcutDefault &shortcut : shortcutDefaults())
            map.insert(*shortcut.key, *shortcut.defaultValue);
        map.insert(kEnableCountdown, true);
        return map;
    }();
    return defaults;
}

plat::UserDefaults &VortiqKelvanePreferences::store() { return plat::UserDefaults::standardUserDefaults(); }

VortiqKelvanePreferences &VortiqKelvanePreferences::defaultController()
{
    // A function-local static: its construction is serialised across threads.
    static VortiqKelvanePreferences *const instance = new VortiqKelvanePreferences();
    return *instance;
}

VortiqKelvanePreferences::VortiqKelvanePreferences()
{
    m_devicesChangedToken = plat::NotificationCenter::defaultCenter().addObserver(
        kAudioDevicesChanged, {},
        [this](const plat::Notification &notification) { audioDevicesChanged(notification); });
    store().registerDefaults(registeredDefaults());
}

VortiqKelvanePreferences::~VortiqKelvanePreferences()
{
    plat::NotificationCenter::removeObserver(m_devicesChangedToken);
}

void VortiqKelvanePreferences::audioDevicesChanged(const plat::Notification &notification)
{
    const QString name = notification.name();
    plat::DispatchQueue::main()->async([name] {
        QLXLogInArea(kLoggingAudioChanged, kQLXLogFlagInfo, kQLXLogAsync, "Changing outputDevices/previewOutputDevice");
        QLXLogInArea(kLoggingAudioChanged, kQLXLogFlagInfo, kQLXLogAsync,
                     "Sending kDefaultPreviewAudioDeviceChanged notification: %@", name);
        plat::NotificationCenter::defaultCenter().post(kDefaultPreviewAudioDeviceChanged);
    });
}

// --- Recent preview devices ---------------------------------------------------------

void VortiqKelvanePreferences::setPreviewOutputDevice(const std::shared_ptr<AudioDevice> &device)
{
    if (device)
        pushDeviceUIDOntoRecentlyUsedStack(device->deviceUID());
}

QStringList VortiqKelvanePreferences::recentlySelectedAudioDevices()
{
    QStringList list;
    for (const QVariant &entry : store().arrayForKey(kDefaultPreviewAudioDeviceRecentStack))
        list.append(entry.toString());
    return list;
}

void VortiqKelvanePreferences::pushDeviceUIDOntoRecentlyUsedStack(const QString &deviceUID)
{
    if (deviceUID.isEmpty())
        return;
    QStringList list = recentlySelectedAudioDevices();
    list.removeAll(deviceUID);
    list.prepend(deviceUID);
    // Only the newest entries are worth keeping: a list that grew with every
    // device ever plugged in would be walked on every preview change.
    while (list.size() > kRecentPreviewDevicesLimit)
        list.removeLast();
    store().setObject(QVariant(list), kDefaultPreviewAudioDeviceRecentStack);
    plat::NotificationCenter::defaultCenter().post(kDefaultPreviewAudioDeviceChanged);
}

std::shared_ptr<AudioDevice> VortiqKelvanePreferences::previewOutputDevice()
{
    for (const QString &uid : recentlySelectedAudioDevices()) {
        if (std::shared_ptr<AudioDevice> device = AudioDevice::deviceForCoreAudioUID(uid))
            return device;
    }
    return AudioDevice::proxiedDefaultSystemOutput();
}

// --- Shortcuts ------------------------------------------------------------------------

QString VortiqKelvanePreferences::keyPathForShortcut(const QString &key) { return kBindingKeyPathPrefix + key; }

QString VortiqKelvanePreferences::keyForKeyPath(const QString &keyPath)
{
    return keyPath.startsWith(kBindingKeyPathPrefix) ? keyPath.mid(kBindingKeyPathPrefix.size()) : keyPath;
}

QString VortiqKelvanePreferences::stringForShortcut(const QString &key)
{
    return stringForShortcutDictionary(store().dictionaryForKey(key));
}

QString VortiqKelvanePreferences::stringForShortcutDictionary(const QVariantMap &shortcut)
{
    const quint64 flags = shortcut.value(kShortcutModifierFlagsKey).toULongLong();
    QString modifiers;
    if (flags & ModifierFlags::kControl)
        modifiers += QStringLiteral("Ctrl+");
    if (flags & ModifierFlags::kOption)
        modifiers += QStringLiteral("Alt+");
    if (flags & ModifierFlags::kShift)
        modifiers += QStringLiteral("Shift+");
    if (flags & ModifierFlags::kCommand)
        modifiers += QStringLiteral("Super+");
    QString keyName;
    if (shortcut.contains(kShortcutKeyCodeKey))
        keyName = KeyComboTransformer::plainTextForCode(shortcut.value(kShortcutKeyCodeKey).toLongLong());
    return QStringLiteral("%1%2").arg(modifiers, keyName.toUpper());
}

QString VortiqKelvanePreferences::keyCodeAndModifiersStringForShortcut(const QString &key)
{
    const QVariantMap shortcut = store().dictionaryForKey(key);
    const auto keyCode = quint16(shortcut.value(kShortcutKeyCodeKey).toULongLong());
    const auto flags = static_cast<unsigned long>(shortcut.value(kShortcutModifierFlagsKey).toULongLong());
    return QStringLiteral("%1-%2").arg(keyCode).arg(flags);
}

QSet<QString> VortiqKelvanePreferences::keyPathsForAllShortcuts()
{
    QSet<QString> keyPaths;
    for (const ShortcutDefault &shortcut : shortcutDefaults())
        keyPaths.insert(keyPathForShortcut(*shortcut.key));
    keyPaths.insert(keyPathForShortcut(kShortcutsEnabled));
    return keyPaths;
}

// --- Properties -------------------------------------------------------------------------

bool VortiqKelvanePreferences::shouldSwitchBackAudioOnWindowClose() const
{
    return store().boolForKey(kShouldSwitchBackAudioOnWindowClose);
}

bool VortiqKelvanePreferences::previewWindowIsDocked() const { return store().boolForKey(kPreviewWindowIsDocked); }

void VortiqKelvanePreferences::setPreviewWindowIsDocked(bool docked)
{
    store().setBool(docked, kPreviewWindowIsDocked);
}

quint64 VortiqKelvanePreferences::stopRecordingWhenLowOnSpaceThreshold() const
{
    return quint64(std::max<qint64>(0, store().integerForKey(kStopRecordingWhenLowOnSpaceThreshold)));
}

void VortiqKelvanePreferences::setStopRecordingWhenLowOnSpaceThreshold(quint64 bytes)
{
    store().setInteger(qint64(std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max()))),
                       kStopRecordingWhenLowOnSpaceThreshold);
}

bool VortiqKelvanePreferences::allowsStatisticsCollection() const
{
    return store().boolForKey(kAllowStatisticsCollection);
}

bool VortiqKelvanePreferences::disableModeSwitchingAnimations() const
{
    return store().boolForKey(kDisableModeSwitchingAnimations);
}

bool VortiqKelvanePreferences::showCaptureGuideBeforeRecording() const
{
    return store().boolForKey(kShowCaptureGuideBeforeRecording);
}

bool VortiqKelvanePreferences::showCaptureGuideDuringRecording() const
{
    return store().boolForKey(kShowCaptureGuideDuringRecording);
}

bool VortiqKelvanePreferences::automaticallyManageCameraQuality() const
{
    return store().boolForKey(kAutomaticallyManageCameraQuality);
}

quint64 VortiqKelvanePreferences::captureGuideWidth() const
{
    return quint64(std::max<qint64>(0, store().integerForKey(kCaptureGuideWidth)));
}

QColor VortiqKelvanePreferences::captureGuideColorIdle() const
{
    return SegmentArchiveValues::unarchivedColour(store().dataForKey(kCaptureGuideColorIdle));
}

QColor VortiqKelvanePreferences::captureGuideColorPaused() const
{
    return SegmentArchiveValues::unarchivedColour(store().dataForKey(kCaptureGuideColorPaused));
}

QColor VortiqKelvanePreferences::captureGuideColorRecording() const
{
    return SegmentArchiveValues::unarchivedColour(store().dataForKey(kCaptureGuideColorRecording));
}

bool VortiqKelvanePreferences::dontShowAccessibilityWarning() const
{
    return store().boolForKey(kDontShowAccessibilityWarning);
}

void VortiqKelvanePreferences::setDontShowAccessibilityWarning(bool dontShow)
{
    store().setInteger(dontShow ? 1 : 0, kDontShowAccessibilityWarning);
}

bool VortiqKelvanePreferences::dontShowRecordingWhileEncodingWarning() const
{
    return store().boolForKey(kDontShowRecordingWhileEncodingWarning);
}

void VortiqKelvanePreferences::setDontShowRecordingWhileEncodingWarning(bool dontShow)
{
    store().setInteger(dontShow ? 1 : 0, kDontShowRecordingWhileEncodingWarning);
}

bool VortiqKelvanePreferences::dontShowAbortOrRetakeRecordingWarning() const
{
    return store().boolForKey(kDontShowAbortOrRetakeRecordingWarning);
}

void VortiqKelvanePreferences::setDontShowAbortOrRetakeRecordingWarning(bool dontShow)
{
    store().setInteger(dontShow ? 1 : 0, kDontShowAbortOrRetakeRecordingWarning);
}

QRectF VortiqKelvanePreferences::lastBasicFrame() const
{
    return RectSanity::rectForKey(store(), kWindowLastBasicFrame);
}

void VortiqKelvanePreferences::setLastBasicFrame(const QRectF &frame)
{
    RectSanity::setRect(store(), frame, kWindowLastBasicFrame);
}

QRectF VortiqKelvanePreferences::lastAdvancedFrame() const
{
    return RectSanity::rectForKey(store(), kWindowLastAdvancedFrame);
}

void VortiqKelvanePreferences::setLastAdvancedFrame(const QRectF &frame)
{
    RectSanity::setRect(store(), frame, kWindowLastAdvancedFrame);
}

qint64 VortiqKelvanePreferences::recentRecordingsRemainingPopoverCount() const
{
    return store().integerForKey(kRecentRecordingsRemainingPopoverCount);
}

void VortiqKelvanePreferences::setRecentRecordingsRemainingPopoverCount(qint64 count)
{
    store().setInteger(count, kRecentRecordingsRemainingPopoverCount);
}

bool VortiqKelvanePreferences::shouldAutomaticallyAdjustCaptureAreaIfScreenNotPresent() const
{
    return store().boolForKey(kShouldAutomaticallyAdjustCaptureAreaIfScreenNotPresent);
}

void VortiqKelvanePreferences::setShouldAutomaticallyAdjustCaptureAreaIfScreenNotPresent(bool adjust)
{
    store().setBool(adjust, kShouldAutomaticallyAdjustCaptureAreaIfScreenNotPresent);
}

bool VortiqKelvanePreferences::shortcutsEnabled() const { return store().boolForKey(kShortcutsEnabled); }

void VortiqKelvanePreferences::setShortcutsEnabled(bool enabled) { store().setBool(enabled, kShortcutsEnabled); }

void VortiqKelvanePreferences::resetPopovers()
{
    setRecentRecordingsRemainingPopoverCount(kDefaultRecentRecordingsPopoverCount);
}

void VortiqKelvanePreferences::resetShortcuts()
{
    for (const ShortcutDefault &shortcut : shortcutDefaults())
        store().setObject(*shortcut.defaultValue, *shortcut.key);
}
