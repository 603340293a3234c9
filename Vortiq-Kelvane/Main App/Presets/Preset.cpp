// The stored record of a preset: its table, storage, defaults, copy, life
// and key-value registrations. The derived values live in the Preset*.cpp
// files beside this one.
#include "Presets/Preset.h"
#include <QtCore/QTimeZone>

#include "Presets/Capabilities.h"
#include "Presets/PresetAudioMapping.h"
#include "Presets/PresetFolders.h"
#include "Presets/PresetManager.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PropertyTable.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "QLXAVFoundation/Source/Capture Interface/AskForPermission.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedEditing/Source/Geometry/NumberFormatter.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/AppKit/ScreenUniqueID.h"
#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

const QString Preset::kClassName = QStringLiteral("Preset");

namespace {

[[maybe_unused]] const bool kPresetClassRegistered = plat::registerArchiveClassWhenLoaded<Preset>(
    Preset::kClassName, plat::ArchiveClassRegistry::kRootClassName, [] { return std::make_shared<Preset>(); });

// Non-atomic properties belong to the main thread: a change elsewhere is a
// fault of the caller, stopped in debug builds and logged in others.
void presetAssertMainThread(const QString &key)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return;
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Preset property %@ changed off the main thread", key);
    Q_ASSERT_X(false, "Preset", "a main-thread property changed off the main thread");
}

std::function<QDateTime()> &presetClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

Preset::PermissionAsker &presetPermissionAsker()
{
    static Preset::PermissionAsker asker;
    return asker;
}

// A value as its property keeps it, whatever form a binding or a table hands in.
QVariant presetNormalised(Preset::ValueType type, const QVariant &value)
{
    using T = Preset::ValueType;
    switch (type) {
    case T::String: return value.isNull() ? QVariant() : QVariant(value.toString());
    case T::Bool: return QVariant(value.toBool());
    case T::Int32: return QVariant(static_cast<qint32>(value.toLongLong()));
    case T::UInt64: return QVariant::fromValue(static_cast<quint64>(value.toULongLong()));
    case T::Float: return QVariant(value.toFloat());
    case T::Rect: return QVariant(value.toRectF());
    case T::Size: return QVariant(value.toSizeF());
    case T::StringArray: return QVariant(value.toStringList());
    case T::Dictionary:
        return value.isValid() && value.canConvert<QVariantMap>() ? QVariant(value.toMap()) : QVariant();
    case T::Date: return value.toDateTime().isValid() ? QVariant(value.toDateTime()) : QVariant();
    case T::Colour: return value.value<QColor>().isValid() ? QVariant::fromValue(value.value<QColor>()) : QVariant();
    case T::Pattern: return value.isValid() ? QVariant(value.toList()) : QVariant();
    default: return value;
    }
}

} // namespace

QString Preset::StoredProperty::archiveKey() const
{
    if (key == QLatin1String("animateMouseClicksAnimationIdentifier"))
        return key;
    return QStringLiteral("self.") + key;
}

const std::array<Preset::StoredProperty, Preset::FieldCount> &Preset::storedProperties()
{
    using T = ValueType;
    using C = CoderType;
    static const std::array<StoredProperty, FieldCount> table = {{
        {QStringLiteral("name"), T::String, C::Object, true},
        {QStringLiteral("project"), T::ProjectObject, C::Object, false},
        {QStringLiteral("captureFromDisplay"), T::Bool, C::Bool, false},
        {QStringLiteral("selectedScreenID"), T::Dictionary, C::Object, true},
        {QStringLiteral("selectedArea"), T::Rect, C::Rect, false},
        {QStringLiteral("selectedAreaIsFullscreen"), T::Bool, C::Bool, false},
        {QStringLiteral("recordCamera"), T::Bool, C::Bool, true},
        {QStringLiteral("recordCameraStartPosition"), T::Int32, C::Int, false},
        {QStringLiteral("recordCameraPIPState"), T::Dictionary, C::Object, true},
        {QStringLiteral("selectedCameraIDStack"), T::StringArray, C::Object, true},
        {QStringLiteral("selectedIOSDeviceIDStack"), T::StringArray, C::Object, true},
        {QStringLiteral("lastKnownIOSDeviceScreenSize"), T::Size, C::Size, false},
        {QStringLiteral("selectedVideoCaptureFrameRate"), T::Float, C::Float, true},
        {QStringLiteral("customVideoCaptureFrameRate"), T::Int32, C::Int, true},
        {QStringLiteral("customVideoCaptureFrameRateFrequency"), T::Int32, C::Int, true},
        {QStringLiteral("changeDesktopBackgroundType"), T::UInt64, C::Int, true},
        {QStringLiteral("desktopBackground"), T::Bookmark, C::Object, true},
        {QStringLiteral("desktopBackgroundSolidColor"), T::Colour, C::Object, true},
        {QStringLiteral("hideDesktopIcons"), T::Bool, C::Bool, true},
        {QStringLiteral("minimizeWindowsWhenStartingRecording"), T::Bool, C::Bool, true},
        {QStringLiteral("recordApplicationAudio"), T::Bool, C::Bool, true},
        {QStringLiteral("applicationAudioVolume"), T::Float, C::Float, true},
        {QStringLiteral("monitorApplicationAudio"), T::Bool, C::Bool, true},
        {QStringLiteral("recordAudioInputDevice"), T::Bool, C::Bool, true},
        {QStringLiteral("selectedAudioInputDeviceIDStack"), T::StringArray, C::Object, true},
        {QStringLiteral("audioInputDeviceVolume"), T::Float, C::Float, true},
        {QStringLiteral("monitorAudioInputDevice"), T::Bool, C::Bool, true},
        {QStringLiteral("applyDynamics"), T::Bool, C::Bool, true},
        {QStringLiteral("dynamicsSettings"), T::Dictionary, C::Object, true},
        {QStringLiteral("applyCompressor"), T::Bool, C::Bool, true},
        {QStringLiteral("compressorSettings"), T::Dictionary, C::Object, true},
        {QStringLiteral("applyGraphicEQ"), T::Bool, C::Bool, true},
        {QStringLiteral("graphicEQSettings"), T::Dictionary, C::Object, true},
        {QStringLiteral("startRecordingTimerType"), T::UInt64, C::Int, true},
        {QStringLiteral("startRecordingDurationQuantity"), T::Int32, C::Int, true},
        {QStringLiteral("startRecordingDurationMultiplier"), T::Int32, C::Int, true},
        {QStringLiteral("startRecordingTimeTime"), T::Date, C::Object, true},
        {QStringLiteral("startRecordingTimeDay"), T::Int32, C::Int, true},
        {QStringLiteral("stopRecordingTimerType"), T::UInt64, C::Int, true},
        {QStringLiteral("stopRecordingDurationQuantity"), T::Int32, C::Int, true},
        {QStringLiteral("stopRecordingDurationMultiplier"), T::Int32, C::Int, true},
        {QStringLiteral("stopRecordingTimeTime"), T::Date, C::Object, true},
        {QStringLiteral("stopRecordingTimeDay"), T::Int32, C::Int, true},
        {QStringLiteral("playStopRecordingHintSound"), T::Bool, C::Bool, true},
        {QStringLiteral("stopRecordingHintSecondsBefore"), T::Int32, C::Int, true},
        {QStringLiteral("stopRecordingHintSound"), T::String, C::Object, true},
        {QStringLiteral("showMousePointer"), T::Bool, C::Bool, true},
        {QStringLiteral("animateMouseClicks"), T::Bool, C::Bool, true},
        {QStringLiteral("animateMouseClicksAnimationIdentifier"), T::String, C::Object, true},
        {QStringLiteral("mouseClickAnimationColor"), T::Colour, C::Object, true},
        {QStringLiteral("showMouseClickModifiers"), T::Bool, C::Bool, true},
        {QStringLiteral("showMouseClickName"), T::Bool, C::Bool, true},
        {QStringLiteral("showMouseClickCount"), T::Bool, C::Bool, true},
        {QStringLiteral("showKeypressesNearMouse"), T::Bool, C::Bool, true},
        {QStringLiteral("visualiseMouseWheelScroll"), T::Bool, C::Bool, true},
        {QStringLiteral("makeSoundOnMouseClick"), T::Bool, C::Bool, true},
        {QStringLiteral("visualiseTrackpadGestures"), T::Bool, C::Bool, true},
        {QStringLiteral("visualiseKeyPresses"), T::Bool, C::Bool, true},
        {QStringLiteral("visualiseKeyPressesType"), T::UInt64, C::Int, true},
        {QStringLiteral("forceKeysToUppercase"), T::Bool, C::Bool, true},
        {QStringLiteral("removeDuplicateKeyPresses"), T::Bool, C::Bool, true},
        {QStringLiteral("useTextWatermark"), T::Bool, C::Bool, true},
        {QStringLiteral("watermarkText"), T::String, C::Object, true},
        {QStringLiteral("useImageWatermark"), T::Bool, C::Bool, true},
        {QStringLiteral("watermarkImage"), T::Bookmark, C::Object, true},
        {QStringLiteral("useTimestampWatermark"), T::Bool, C::Bool, true},
        {QStringLiteral("outputFileDestination"), T::Bookmark, C::Object, true},
        {QStringLiteral("outputFileNamePattern"), T::Pattern, C::Object, true},
        {QStringLiteral("automaticallyAppendNumberToFileName"), T::Bool, C::Bool, true},
        {QStringLiteral("outputFileNameNumberCount"), T::UInt64, C::Int64, true},
        {QStringLiteral("outputFileNameNumberPadding"), T::UInt64, C::Int64, true},
        {QStringLiteral("outputFileContainer"), T::String, C::Object, false},
        {QStringLiteral("outputVideoCodec"), T::String, C::Object, true},
        {QStringLiteral("selectedOutputVideoFrameRate"), T::Float, C::Float, true},
        {QStringLiteral("customOutputVideoFrameRate"), T::Int32, C::Int, true},
        {QStringLiteral("customOutputVideoFrameRateFrequency"), T::Int32, C::Int, true},
        {QStringLiteral("outputVideoSize"), T::String, C::Object, true},
        {QStringLiteral("outputUseRetinaResolution"), T::Bool, C::Bool, true},
        {QStringLiteral("automaticallyReencodeAfterRecording"), T::Bool, C::Bool, true},
        {QStringLiteral("outputVideoQuality"), T::Float, C::Float, false},
        {QStringLiteral("outputAudioEncodingFormat"), T::AudioFormat, C::Object, false},
        {QStringLiteral("outputAudioBitRate"), T::Int32, C::Int, true},
        {QStringLiteral("outputAudioSampleRate"), T::Int32, C::Int, true},
        {QStringLiteral("outputAudioChannelLayout"), T::ChannelLayout, C::Object, false},
        {QStringLiteral("audioInputDeviceChannelMapping"), T::Mapping, C::Object, true},
        {QStringLiteral("mergeAudioTracks"), T::Bool, C::Bool, false},
        {QStringLiteral("previousOutputAudioSettings"), T::Dictionary, C::Object, true},
        {QStringLiteral("postRecordingAction"), T::UInt64, C::Int, true},
        {QStringLiteral("postRecordAppLocation"), T::Dictionary, C::Object, true},
        {QStringLiteral("nsSharingServiceNameToShareTo"), T::String, C::Object, false},
        {QStringLiteral("showCountdownTimer"), T::Bool, C::Bool, false},
    }};
    return table;
}

// --- Storage ---------------------------------------------------------------

QVariant Preset::storedValue(Field field) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_values[field];
}

void Preset::storeQuietly(Field field, const QVariant &value)
{
    if (!storedProperties()[field].atomic)
        presetAssertMainThread(storedProperties()[field].key);
    std::lock_guard<std::mutex> lock(m_lock);
    m_values[field] = value;
}

void Preset::store(Field field, const QVariant &value)
{
    const QString &key = storedProperties()[field].key;
    willChange(key);
    storeQuietly(field, presetNormalised(storedProperties()[field].type, value));
    didChange(key);
}

void Preset::setStoredValue(Field field, const QVariant &value)
{
    switch (field) {
    case ProjectField: setProject(plat::objectFromVariant<Project>(value)); return;
    case CaptureFromDisplay: setCaptureFromDisplay(value.toBool()); return;
    case SelectedArea: setSelectedArea(value.toRectF()); return;
    case RecordCameraStartPosition: setRecordCameraStartPosition(static_cast<qint32>(value.toLongLong())); return;
    case OutputFileContainer: setOutputFileContainer(value.toString()); return;
    case OutputAudioEncodingFormat:
        setOutputAudioEncodingFormat(plat::objectFromVariant<QLXAudioFormat>(value));
        return;
    case OutputAudioChannelLayout:
        setOutputAudioChannelLayout(plat::objectFromVariant<QLXAudioChannelLayout>(value));
        return;
    case MergeAudioTracks: setMergeAudioTracks(value.toBool()); return;
    default: store(field, value);
    }
}

// --- Object-valued stored properties -----------------------------------------

std::shared_ptr<Project> Preset::project() const { return plat::objectFromVariant<Project>(storedValue(ProjectField)); }
void Preset::setProject(const std::shared_ptr<Project> &project)
{
    store(ProjectField, plat::variantFromObject(project));
}
bool Preset::captureFromDisplay() const { return storedValue(CaptureFromDisplay).toBool(); }
QRectF Preset::selectedArea() const { return storedValue(SelectedArea).toRectF(); }
qint32 Preset::recordCameraStartPosition() const { return storedValue(RecordCameraStartPosition).toInt(); }
std::shared_ptr<BookmarkablePath> Preset::desktopBackground() const
{
    return plat::objectFromVariant<BookmarkablePath>(storedValue(DesktopBackground));
}
void Preset::setDesktopBackground(const std::shared_ptr<BookmarkablePath> &path)
{
    store(DesktopBackground, plat::variantFromObject(path));
}
std::shared_ptr<BookmarkablePath> Preset::watermarkImage() const
{
    return plat::objectFromVariant<BookmarkablePath>(storedValue(WatermarkImage));
}
void Preset::setWatermarkImage(const std::shared_ptr<BookmarkablePath> &path)
{
    store(WatermarkImage, plat::variantFromObject(path));
}
std::shared_ptr<BookmarkablePath> Preset::outputFileDestination() const
{
    return plat::objectFromVariant<BookmarkablePath>(storedValue(OutputFileDestination));
}
void Preset::setOutputFileDestination(const std::shared_ptr<BookmarkablePath> &path)
{
    store(OutputFileDestination, plat::variantFromObject(path));
}
QString Preset::outputFileContainer() const { return storedValue(OutputFileContainer).toString(); }
float Preset::storedOutputVideoQuality() const { return storedValue(OutputVideoQuality).toFloat(); }
void Preset::setOutputVideoQuality(float quality) { store(OutputVideoQuality, quality); }
std::shared_ptr<QLXAudioFormat> Preset::outputAudioEncodingFormat() const
{
    return plat::objectFromVariant<QLXAudioFormat>(storedValue(OutputAudioEncodingFormat));
}
std::shared_ptr<QLXAudioChannelLayout> Preset::outputAudioChannelLayout() const
{
    return plat::objectFromVariant<QLXAudioChannelLayout>(storedValue(OutputAudioChannelLayout));
}
std::shared_ptr<PresetAudioMapping> Preset::audioInputDeviceChannelMapping() const
{
    return plat::objectFromVariant<PresetAudioMapping>(storedValue(AudioInputDeviceChannelMapping));
}
void Preset::setAudioInputDeviceChannelMapping(const std::shared_ptr<PresetAudioMapping> &mapping)
{
    store(AudioInputDeviceChannelMapping, plat::variantFromObject(mapping));
}
bool Preset::mergeAudioTracks() const { return storedValue(MergeAudioTracks).toBool(); }

// --- Life --------------------------------------------------------------------

Preset::Preset()
{
    // The reader starts from zero, NO and nil; the identifier stacks are
    // filled in by the reader.
    for (int i = 0; i < FieldCount; ++i)
        m_values[i] = presetNormalised(storedProperties()[i].type, QVariant());
    for (Field f : {Name,
                    SelectedScreenID,
                    RecordCameraPIPState,
                    StartRecordingTimeTime,
                    StopRecordingTimeTime,
                    StopRecordingHintSound,
                    AnimateMouseClicksAnimationIdentifier,
                    WatermarkText,
                    OutputFileNamePattern,
                    OutputFileContainer,
                    OutputVideoCodec,
                    OutputVideoSize,
                    DynamicsSettings,
                    CompressorSettings,
                    GraphicEQSettings,
                    PreviousOutputAudioSettings,
                    PostRecordAppLocation,
                    NsSharingServiceNameToShareTo,
                    DesktopBackgroundSolidColor,
                    MouseClickAnimationColor})
        m_values[f] = QVariant();
}

Preset::~Preset() { removeListeners(); }

std::shared_ptr<Preset> Preset::initWithName(const QString &name)
{
    auto preset = std::make_shared<Preset>();
    preset->setDefaults(name);
    return preset;
}

std::shared_ptr<Preset> Preset::init() { return initWithName(QCoreApplication::translate("Preset", "New preset")); }

namespace {
QDateTime presetOnTheNextHours(const QDateTime &date, int hours)
{
    const QDateTime truncated(date.date(), QTime(date.time().hour(), 0, 0), date.timeZone());
    return truncated.addSecs(3600LL * hours);
}
} // namespace

void Preset::setDefaults(const QString &name)
{
    const DeviceSnapshot devices;
    setName(name);
    setProject(Project::project());
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_active = false;
    }
    setCaptureFromDisplay(true);
    const plat::ScreenPtr mainScreen = plat::ScreenList::shared().mainScreen();
    setSelectedScreen(mainScreen);
    setSelectedArea(QRectF(QPointF(0, 0), mainScreen ? mainScreen->frame.size() : QSizeF(0, 0)));
    setSelectedAreaIsFullscreen(true);
    setRecordCamera(false);
    setRecordCameraStartPosition(0);
    store(RecordCameraPIPState, QVariant()); // nil
    setSelectedCameraIDStack({});
    selectFirstDevice(SelectedCameraIDStack);
    setSelectedIOSDeviceIDStack({});
    selectFirstDevice(SelectedIOSDeviceIDStack);
    setLastKnownIOSDeviceScreenSize(QSizeF(0, 0));
    setSelectedVideoCaptureFrameRate(30.0f);
    setCustomVideoCaptureFrameRate(25);
    setCustomVideoCaptureFrameRateFrequency(1);
    setChangeDesktopBackgroundType(0);
    setDesktopBackground(nullptr);
    setDesktopBackgroundSolidColor(QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f));
    setHideDesktopIcons(false);
    setMinimizeWindowsWhenStartingRecording(true);
    setRecordApplicationAudio(true);
    setApplicationAudioVolume(1.0f);
    setMonitorApplicationAudio(true);
    setRecordAudioInputDevice(true);
    setSelectedAudioInputDeviceIDStack({});
    selectFirstDevice(SelectedAudioInputDeviceIDStack);
    setAudioInputDeviceVolume(1.0f);
    setMonitorAudioInputDevice(false);
    setApplyDynamics(false);
    setApplyCompressor(false);
    setApplyGraphicEQ(false);
    setStartRecordingTimerType(0);
    setStartRecordingDurationQuantity(15);
    setStartRecordingDurationMultiplier(1);
    const QDateTime current = now();
    setStartRecordingTimeTime(presetOnTheNextHours(current, 1));
    setStartRecordingTimeDay(0);
    setStopRecordingTimerType(0);
    setStopRecordingDurationQuantity(5);
    setStopRecordingDurationMultiplier(60);
    setStopRecordingTimeTime(presetOnTheNextHours(current, 2));
    setStopRecordingTimeDay(0);
    setPlayStopRecordingHintSound(false);
    setStopRecordingHintSecondsBefore(15);
    const QStringList sounds = Capabilities::sharedCapabilities().soundEffects();
    setStopRecordingHintSound(sounds.isEmpty() ? QString() : sounds.first());
    setShowMousePointer(true);
    setAnimateMouseClicks(false);
    setAnimateMouseClicksAnimationIdentifier(kMouseAnimationCircleOutline);
    setMouseClickAnimationColor(QColor::fromRgbF(0, 1, 0));
    for (Field f : {ShowMouseClickModifiers, ShowMouseClickName, ShowMouseClickCount, ShowKeypressesNearMouse,
                    VisualiseMouseWheelScroll, MakeSoundOnMouseClick, VisualiseTrackpadGestures, VisualiseKeyPresses})
        store(f, false);
    setVisualiseKeyPressesType(0);
    setForceKeysToUppercase(false);
    setRemoveDuplicateKeyPresses(false);
    setUseTextWatermark(false);
    setWatermarkText(QStringLiteral(""));
    setUseImageWatermark(false);
    setWatermarkImage(nullptr);
    setUseTimestampWatermark(false);
    setOutputFileDestination(BookmarkablePath::bookmarkablePathFromString(PresetFolders::vortiqMoviesPath()));
    setOutputFileNamePattern(defaultOutputFileNamePattern());
    setAutomaticallyAppendNumberToFileName(true);
    setOutputFileNameNumberCount(1);
    setOutputFileNameNumberPadding(3);
    store(OutputFileContainer, plat::kFileTypeQuickTimeMovie);
    setOutputVideoCodec(QStringLiteral("automatic"));
    setSelectedOutputVideoFrameRate(-2.0f);
    setCustomOutputVideoFrameRate(25);
    setCustomOutputVideoFrameRateFrequency(1);
    setOutputVideoSize(QStringLiteral("same"));
    setOutputUseRetinaResolution(false);
    setAutomaticallyReencodeAfterRecording(false);
    setOutputVideoQuality(90.0f);
    store(OutputAudioEncodingFormat,
          plat::variantFromObject(QLXAudioFormat::formatWithID(plat::kAudioFormatIDMPEG4AAC)));
    setOutputAudioBitRate(192000);
    setOutputAudioSampleRate(44100);
    store(OutputAudioChannelLayout, plat::variantFromObject(defaultAudioChannelLayoutForEncodingFormat()));
    setAudioInputDeviceChannelMapping(defaultAudioInputDeviceChannelMapping());
    store(MergeAudioTracks, false);
    setPostRecordingAction(2);
    setPostRecordAppLocation(Capabilities::sharedCapabilities().defaultVideoViewerApp());
    const QString service = Capabilities::sharedCapabilities().defaultVideoSharingServiceTitle();
    setNsSharingServiceNameToShareTo(service.isEmpty() ? QString() : service);
    setShowCountdownTimer(true);
}

std::shared_ptr<Preset> Preset::copy() const
{
    auto copy = Preset::init();
    copy->copyStoredPropertiesFrom(*this);
    return copy;
}

void Preset::copyStoredPropertiesFrom(const Preset &source)
{
    const auto copyObject = [](const QVariant &value) -> QVariant {
        if (const auto project = plat::objectFromVariant<Project>(value))
            return plat::variantFromObject(project->realCopy());
        if (const auto path = plat::objectFromVariant<BookmarkablePath>(value))
            return plat::variantFromObject(path->copy());
        if (const auto format = plat::objectFromVariant<QLXAudioFormat>(value))
            return plat::variantFromObject(format->copy());
        if (const auto layout = plat::objectFromVariant<QLXAudioChannelLayout>(value))
            return plat::variantFromObject(layout->copy());
        if (const auto mapping = plat::objectFromVariant<PresetAudioMapping>(value))
            return plat::variantFromObject(mapping->copy());
        return value; // values (strings, lists, maps, colours, dates) are copied by value
    };
    // The table's order, the channel mapping right after the input monitoring
    // switch; setters with side effects run as in the source's own history.
    std::vector<int> order;
    for (int i = 0; i < FieldCount; ++i) {
        if (i == AudioInputDeviceChannelMapping)
            continue;
        order.push_back(i);
        if (i == MonitorAudioInputDevice)
            order.push_back(AudioInputDeviceChannelMapping);
    }
    for (int i : order) {
        const Field field = static_cast<Field>(i);
        // The merge switch is stored as it is: switching it on through its
        // setter would replace the audio settings just copied.
        if (field == MergeAudioTracks)
            store(field, source.storedValue(field));
        else
            setStoredValue(field, copyObject(source.storedValue(field)));
    }
}

bool Preset::active() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_active;
}

void Preset::activate()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_active)
            return;
    }
    willChange(QStringLiteral("active"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_active = true;
    }
    didChange(QStringLiteral("active"));
    setupListeners();
}

void Preset::deactivate()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_active)
            return;
    }
    willChange(QStringLiteral("active"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_active = false;
    }
    didChange(QStringLiteral("active"));
    removeListeners();
}

void Preset::removeListeners()
{
    for (plat::ObservationToken &token : m_listeners)
        token.cancel();
    m_listeners.clear();
}

void Preset::setupListeners()
{
    Capabilities &capabilities = Capabilities::sharedCapabilities();
    const std::weak_ptr<Preset> weakSelf = weak_from_this();
    m_listeners.push_back(capabilities.observe(QStringLiteral("cameras"), plat::ObservingOption::New,
                                               [weakSelf](const plat::KeyValueChange &) {
                                                   const auto self = weakSelf.lock();
                                                   if (!self)
                                                       return;
                                                   if (!self->selectedCamera())
                                                       self->selectFirstDevice(SelectedCameraIDStack);
                                                   self->changedValueForKey(QStringLiteral("selectedCamera"));
                                               }));
    m_listeners.push_back(capabilities.observe(QStringLiteral("iosDevices"), plat::ObservingOption::New,
                                               [weakSelf](const plat::KeyValueChange &) {
                                                   const auto self = weakSelf.lock();
                                                   if (!self)
                                                       return;
                                                   if (!self->selectedIOSDevice())
                                                       self->selectFirstDevice(SelectedIOSDeviceIDStack);
                                                   self->changedValueForKey(QStringLiteral("selectedIOSDevice"));
                                               }));
    m_listeners.push_back(capabilities.observe(
        QStringLiteral("audioInputDevices"), plat::ObservingOption::New, [weakSelf](const plat::KeyValueChange &) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            if (!self->selectedAudioInputDevice())
                self->selectFirstDevice(SelectedAudioInputDeviceIDStack);
            const auto mapping = self->audioInputDeviceChannelMapping();
            const auto device = self->selectedAudioInputAudioDevice();
            const quint32 mapped = mapping ? mapping->numChannels() : 0;
            const quint32 recorded = device ? device->recordingChannelCount() : 0;
            if (mapped != recorded) {
                QLXLogInArea(kLoggingAudioChanged, kQLXLogFlagInfo, kQLXLogAsync,
                             "Number of recording channels changed. recalculateAudioInputDeviceChannelMapping");
                self->recalculateAudioInputDeviceChannelMapping();
            }
            self->changedValueForKey(QStringLiteral("selectedAudioInputDevice"));
        }));
}

void Preset::changedValueForKey(const QString &key)
{
    willChange(key);
    didChange(key);
}

// --- Clock and permissions -------------------------------------------------------

void Preset::setClockForTesting(std::function<QDateTime()> clock) { presetClock() = std::move(clock); }

QDateTime Preset::now()
{
    const auto &clock = presetClock();
    return clock ? clock() : QDateTime::currentDateTime();
}

void Preset::setPermissionAskerForTesting(PermissionAsker asker) { presetPermissionAsker() = std::move(asker); }

void Preset::setGuardedSwitch(Field field, bool on, bool camera)
{
    if (storedValue(field).toBool() == on)
        return;
    if (!on) {
        store(field, false);
        return;
    }
    const std::weak_ptr<Preset> weakSelf = weak_from_this();
    // The answer may arrive on any thread; the switch is stored on the main
    // queue only, so observers and bound controls always hear it there.
    auto handler = [weakSelf, field](bool granted) {
        plat::DispatchQueue::main()->async([weakSelf, field, granted] {
            if (const auto self = weakSelf.lock())
                self->store(field, granted);
        });
    };
    if (const auto &asker = presetPermissionAsker()) {
        asker(camera, handler);
        return;
    }
    auto permissionHandler = [handler](qint64, qint64, bool granted) { handler(granted); };
    if (camera)
        AskForPermission::askPermissionForCamera(true, permissionHandler);
    else
        AskForPermission::askPermissionForAudio(true, permissionHandler);
}

void Preset::setRecordCameraWithCheck(bool on) { setGuardedSwitch(RecordCamera, on, true); }
void Preset::setRecordApplicationAudioWithCheck(bool on) { setGuardedSwitch(RecordApplicationAudio, on, false); }
void Preset::setRecordAudioInputDeviceWithCheck(bool on) { setGuardedSwitch(RecordAudioInputDevice, on, false); }

// --- Key-value -----------------------------------------------------------------

QStringList Preset::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    if (const QStringList *keys = propertyTable()->dependencies(key))
        return *keys;
    return {};
}

namespace {

// Integer validators: a string read as a decimal number in the current
// locale, truncated and clamped; anything else keeps the previous value.
plat::PropertyTable::Validator presetNumberValidator(Preset::Field field, qint64 minimum, qint64 maximum)
{
    return [field, minimum, maximum](const plat::Observable &object, QVariant &value, plat::ErrorPtr *) {
        const auto &preset = static_cast<const Preset &>(object);
        const QVariant previous = preset.storedValue(field);
        if (value.metaType().id() != QMetaType::QString) {
            value = previous;
            return true;
        }
        NumberFormatter formatter;
        formatter.setNumberStyle(NumberFormatter::Style::Decimal);
        formatter.setLenient(true);
        const std::optional<double> number = formatter.getObjectValue(value.toString().trimmed());
        if (!number || !std::isfinite(*number)) {
            value = previous;
            return true;
        }
        const qint64 truncated = static_cast<qint64>(std::trunc(qBound(-1e12, *number, 1e12)));
        value = QVariant(static_cast<qint32>(qBound(minimum, truncated, maximum)));
        return true;
    };
}

} // namespace

const plat::PropertyTable *Preset::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        for (int i = 0; i < FieldCount; ++i) {
            const Field field = static_cast<Field>(i);
            t.add<Preset>(
                storedProperties()[i].key, [field](const Preset &p) { return p.storedValue(field); },
                [field](Preset &p, const QVariant &v) { p.setStoredValue(field, v); });
        }
        // outputVideoQuality reads as 100 for codecs without a quality.
        t.add<Preset>(
            QStringLiteral("outputVideoQuality"), [](const Preset &p) { return QVariant(p.outputVideoQuality()); },
            [](Preset &p, const QVariant &v) { p.setOutputVideoQuality(v.toFloat()); });
        t.add<Preset>(QStringLiteral("active"), [](const Preset &p) { return QVariant(p.active()); });

        // Derived values, read-only unless a setter is given.
#define VK_PRESET_DERIVED(key, expr) t.add<Preset>(QStringLiteral(key), [](const Preset &p) { return QVariant(expr); })
#define VK_PRESET_SWITCH(key, getter, setter)                                                                          \
    t.add<Preset>(                                                                                                     \
        QStringLiteral(key), [](const Preset &p) { return QVariant(p.getter()); },                                     \
        [](Preset &p, const QVariant &v) { p.setter(v.toBool()); })
        VK_PRESET_DERIVED("summary", p.summary());
        VK_PRESET_DERIVED("icon", p.icon());
        VK_PRESET_DERIVED("longSummary", p.longSummary());
        VK_PRESET_DERIVED("desktopBackgroundDescription", p.desktopBackgroundDescription());
        VK_PRESET_DERIVED("watermarkImageDescription", p.watermarkImageDescription());
        VK_PRESET_DERIVED("usingCustomVideoCaptureFrameRate", p.usingCustomVideoCaptureFrameRate());
        VK_PRESET_DERIVED("videoCaptureFrameRate", p.videoCaptureFrameRate());
        VK_PRESET_DERIVED("videoCaptureFrameDuration", p.videoCaptureFrameDuration().seconds());
        VK_PRESET_DERIVED("selectedAreaString", p.selectedAreaString());
        VK_PRESET_DERIVED("applicationAudioString", p.applicationAudioString());
        VK_PRESET_DERIVED("recordApplicationAudioString", p.recordApplicationAudioString());
        VK_PRESET_DERIVED("monitorApplicationAudioString", p.monitorApplicationAudioString());
        VK_PRESET_DERIVED("startRecordingDuration", p.startRecordingDuration());
        VK_PRESET_DERIVED("startRecordingTime", p.startRecordingTime());
        VK_PRESET_DERIVED("startRecordingTimeInFuture", p.startRecordingTimeInFuture());
        VK_PRESET_DERIVED("stopRecordingDuration", p.stopRecordingDuration());
        VK_PRESET_DERIVED("stopRecordingTime", p.stopRecordingTime());
        VK_PRESET_DERIVED("stopRecordingTimeAfterStart", p.stopRecordingTimeAfterStart());
        VK_PRESET_DERIVED("recordingTooShortForHintSound", p.recordingTooShortForHintSound());
        VK_PRESET_DERIVED("outputVideoCodecActual", p.outputVideoCodecActual());
        VK_PRESET_DERIVED("outputVideoCodecDescription", p.outputVideoCodecDescription());
        VK_PRESET_DERIVED("usingCustomOutputVideoFrameRate", p.usingCustomOutputVideoFrameRate());
        VK_PRESET_DERIVED("outputVideoFrameRate", p.outputVideoFrameRate());
        VK_PRESET_DERIVED("outputVideoFrameRateString", p.outputVideoFrameRateString());
        VK_PRESET_DERIVED("outputVideoFrameDuration", p.outputVideoFrameDuration().seconds());
        VK_PRESET_DERIVED("frameTimestampMultiplier", p.frameTimestampMultiplier());
        VK_PRESET_DERIVED("outputFrameRateIsDifferentToCaptureFrameRate",
                          p.outputFrameRateIsDifferentToCaptureFrameRate());
        VK_PRESET_DERIVED("outputVideoFrameRateDescription", p.outputVideoFrameRateDescription());
        VK_PRESET_DERIVED("outputVideoSizeInPixels", p.outputVideoSizeInPixels());
        VK_PRESET_DERIVED("outputVideoSizeDependsOnInputSize", p.outputVideoSizeDependsOnInputSize());
        VK_PRESET_DERIVED("canUseRetinaResolution", p.canUseRetinaResolution());
        VK_PRESET_DERIVED("outputVideoSizeDescription", p.outputVideoSizeDescription());
        VK_PRESET_DERIVED("canSelectOutputVideoQuality", p.canSelectOutputVideoQuality());
        VK_PRESET_DERIVED("estimatedBytesPerMinute", QVariant::fromValue(p.estimatedBytesPerMinute()));
        VK_PRESET_DERIVED("outputVideoQualityDescription", p.outputVideoQualityDescription());
        VK_PRESET_DERIVED("outputAudioDescription", p.outputAudioDescription());
        VK_PRESET_DERIVED("exampleOutputFileName", p.exampleOutputFileName());
        VK_PRESET_DERIVED("requiresAccessibility", p.requiresAccessibility());
        VK_PRESET_DERIVED("isDefault", p.isDefault());
        VK_PRESET_DERIVED("haveCameraPIPState", p.haveCameraPIPState());
        VK_PRESET_DERIVED("recordCameraStartPositionPIP", p.recordCameraStartPositionPIP());
        VK_PRESET_DERIVED("recordCameraStartPositionFull", p.recordCameraStartPositionFull());
        VK_PRESET_DERIVED("recordCameraStartPositionHidden", p.recordCameraStartPositionHidden());
        VK_PRESET_DERIVED("selectedCamera", p.selectedCamera() ? p.selectedCamera()->uniqueID() : QString());
        VK_PRESET_DERIVED("selectedIOSDevice", p.selectedIOSDevice() ? p.selectedIOSDevice()->uniqueID() : QString());
        VK_PRESET_DERIVED("selectedAudioInputDevice",
                          p.selectedAudioInputDevice() ? p.selectedAudioInputDevice()->uniqueID() : QString());
        VK_PRESET_DERIVED("selectedScreen",
                          p.selectedScreen() ? QString::number(p.selectedScreen()->displayID) : QString());
        VK_PRESET_DERIVED("selectedAudioInputAudioDevice", p.selectedAudioInputAudioDevice() != nullptr);
        VK_PRESET_SWITCH("recordingCamera", recordingCamera, setRecordingCamera);
        VK_PRESET_SWITCH("startRecordingManually", startRecordingManually, setStartRecordingManually);
        VK_PRESET_SWITCH("startRecordingAfterDuration", startRecordingAfterDuration, setStartRecordingAfterDuration);
        VK_PRESET_SWITCH("startRecordingAtTime", startRecordingAtTime, setStartRecordingAtTime);
        VK_PRESET_SWITCH("stopRecordingManually", stopRecordingManually, setStopRecordingManually);
        VK_PRESET_SWITCH("stopRecordingAfterDuration", stopRecordingAfterDuration, setStopRecordingAfterDuration);
        VK_PRESET_SWITCH("stopRecordingAtTime", stopRecordingAtTime, setStopRecordingAtTime);
        VK_PRESET_SWITCH("changeDesktopBackgroundNone", changeDesktopBackgroundNone, setChangeDesktopBackgroundNone);
        VK_PRESET_SWITCH("changeDesktopBackgroundToSolidColor", changeDesktopBackgroundToSolidColor,
                         setChangeDesktopBackgroundToSolidColor);
        VK_PRESET_SWITCH("changeDesktopBackgroundToImage", changeDesktopBackgroundToImage,
                         setChangeDesktopBackgroundToImage);
        VK_PRESET_SWITCH("visualiseAllKeys", visualiseAllKeys, setVisualiseAllKeys);
        VK_PRESET_SWITCH("visualiseLastKey", visualiseLastKey, setVisualiseLastKey);
        VK_PRESET_SWITCH("doNothingAfterRecord", doNothingAfterRecord, setDoNothingAfterRecord);
        VK_PRESET_SWITCH("enterEditingModeAfterRecord", enterEditingModeAfterRecord, setEnterEditingModeAfterRecord);
        VK_PRESET_SWITCH("openWithAppAfterRecord", openWithAppAfterRecord, setOpenWithAppAfterRecord);
        VK_PRESET_SWITCH("shareToServicesAfterRecord", shareToServicesAfterRecord, setShareToServicesAfterRecord);
        VK_PRESET_SWITCH("recordCameraWithCheck", recordCameraWithCheck, setRecordCameraWithCheck);
        VK_PRESET_SWITCH("recordApplicationAudioWithCheck", recordApplicationAudioWithCheck,
                         setRecordApplicationAudioWithCheck);
        VK_PRESET_SWITCH("recordAudioInputDeviceWithCheck", recordAudioInputDeviceWithCheck,
                         setRecordAudioInputDeviceWithCheck);
        VK_PRESET_SWITCH("outputContainerIsQuicktime", outputContainerIsQuicktime, setOutputContainerIsQuicktime);
        VK_PRESET_SWITCH("outputContainerIsMPEG4", outputContainerIsMPEG4, setOutputContainerIsMPEG4);
        VK_PRESET_SWITCH("sequentiallyNumberRecordings", sequentiallyNumberRecordings, setSequentiallyNumberRecordings);
#undef VK_PRESET_DERIVED
#undef VK_PRESET_SWITCH

        const QStringList cameraPositions {QStringLiteral("recordCameraStartPosition")};
        t.dependsOn(QStringLiteral("summary"),
                    {"captureFromDisplay", "selectedScreen", "selectedArea", "recordCamera", "recordAudioInputDevice"})
            .dependsOn(QStringLiteral("icon"),
                       {"captureFromDisplay", "recordApplicationAudio", "recordAudioInputDevice", "recordCamera"})
            .dependsOn(QStringLiteral("recordCameraStartPositionFull"), cameraPositions)
            .dependsOn(QStringLiteral("recordCameraStartPositionPIP"), cameraPositions)
            .dependsOn(QStringLiteral("recordCameraStartPositionHidden"), cameraPositions)
            .dependsOn(QStringLiteral("recordingCamera"), {"captureFromDisplay", "recordCamera", "selectedCamera"})
            .dependsOn(QStringLiteral("longSummary"),
                       {"captureFromDisplay", "selectedScreen", "selectedArea", "selectedIOSDevice"})
            .dependsOn(QStringLiteral("desktopBackgroundDescription"), {"desktopBackground"});
        for (const char *key :
             {"changeDesktopBackgroundNone", "changeDesktopBackgroundToSolidColor", "changeDesktopBackgroundToImage"})
            t.dependsOn(QString::fromLatin1(key), {"changeDesktopBackgroundType"});
        t.dependsOn(QStringLiteral("usingCustomVideoCaptureFrameRate"), {"selectedVideoCaptureFrameRate"})
            .dependsOn(QStringLiteral("videoCaptureFrameRate"), {"videoCaptureFrameDuration"})
            .dependsOn(QStringLiteral("videoCaptureFrameDuration"),
                       {"selectedVideoCaptureFrameRate", "customVideoCaptureFrameRate",
                        "customVideoCaptureFrameRateFrequency"})
            .dependsOn(QStringLiteral("selectedAreaString"), {"selectedArea", "captureFromDisplay"})
            .dependsOn(QStringLiteral("recordCameraWithCheck"), {"recordCamera"})
            .dependsOn(QStringLiteral("recordApplicationAudioWithCheck"), {"recordApplicationAudio"})
            .dependsOn(QStringLiteral("recordAudioInputDeviceWithCheck"), {"recordAudioInputDevice"});
        for (const char *key :
             {"applicationAudioString", "recordApplicationAudioString", "monitorApplicationAudioString"})
            t.dependsOn(QString::fromLatin1(key), {"captureFromDisplay"});
        t.dependsOn(QStringLiteral("selectedAudioInputAudioDevice"), {"selectedAudioInputDevice"})
            .dependsOn(QStringLiteral("audioInputDeviceChannelMapping"),
                       {"selectedAudioInputDevice", "outputAudioChannelLayout"})
            .dependsOn(QStringLiteral("outputContainerIsQuicktime"), {"outputFileContainer"})
            .dependsOn(QStringLiteral("outputContainerIsMPEG4"), {"outputFileContainer"});
        for (const char *key : {"startRecordingManually", "startRecordingAfterDuration", "startRecordingAtTime"})
            t.dependsOn(QString::fromLatin1(key), {"startRecordingTimerType"});
        t.dependsOn(QStringLiteral("startRecordingDuration"),
                    {"startRecordingDurationQuantity", "startRecordingDurationMultiplier"})
            .dependsOn(QStringLiteral("startRecordingTime"), {"startRecordingTimeTime", "startRecordingTimeDay"})
            .dependsOn(QStringLiteral("startRecordingTimeInFuture"), {"startRecordingTime"});
        for (const char *key : {"stopRecordingManually", "stopRecordingAfterDuration", "stopRecordingAtTime"})
            t.dependsOn(QString::fromLatin1(key), {"stopRecordingTimerType"});
        t.dependsOn(QStringLiteral("stopRecordingDuration"),
                    {"stopRecordingDurationQuantity", "stopRecordingDurationMultiplier"})
            .dependsOn(QStringLiteral("stopRecordingTime"), {"stopRecordingTimeTime", "stopRecordingTimeDay"})
            .dependsOn(QStringLiteral("stopRecordingTimeAfterStart"),
                       {"stopRecordingTime", "startRecordingTime", "startRecordingTimerType", "startRecordingDuration"})
            .dependsOn(QStringLiteral("recordingTooShortForHintSound"),
                       {"playStopRecordingHintSound", "stopRecordingTimerType", "stopRecordingDuration",
                        "stopRecordingHintSecondsBefore"});
        for (const char *key : {"visualiseAllKeys", "visualiseLastKey", "removeDuplicateKeyPresses"})
            t.dependsOn(QString::fromLatin1(key), {"visualiseKeyPressesType"});
        t.dependsOn(QStringLiteral("watermarkImageDescription"), {"watermarkImage"})
            .dependsOn(QStringLiteral("exampleOutputFileName"),
                       {"outputFileNamePattern", "outputFileContainer", "outputVideoCodecActual", "name",
                        "outputVideoSizeDescription", "outputAudioEncodingFormat", "outputVideoFrameRate",
                        "automaticallyAppendNumberToFileName", "outputFileNameNumberPadding",
                        "outputFileNameNumberCount"})
            .dependsOn(QStringLiteral("sequentiallyNumberRecordings"), {"automaticallyAppendNumberToFileName"})
            .dependsOn(QStringLiteral("outputVideoCodecActual"), {"outputVideoCodec", "outputVideoSizeInPixels"})
            .dependsOn(QStringLiteral("outputVideoCodecDescription"), {"outputVideoCodecActual"})
            .dependsOn(QStringLiteral("usingCustomOutputVideoFrameRate"), {"selectedOutputVideoFrameRate"})
            .dependsOn(QStringLiteral("outputVideoFrameRate"), {"outputVideoFrameDuration"})
            .dependsOn(QStringLiteral("outputVideoFrameRateString"), {"outputVideoFrameRate"})
            .dependsOn(QStringLiteral("outputVideoFrameDuration"),
                       {"selectedOutputVideoFrameRate", "customOutputVideoFrameRate",
                        "customOutputVideoFrameRateFrequency", "videoCaptureFrameDuration"})
            .dependsOn(QStringLiteral("frameTimestampMultiplier"), {"outputVideoFrameRate", "videoCaptureFrameRate"})
            .dependsOn(QStringLiteral("outputFrameRateIsDifferentToCaptureFrameRate"),
                       {"outputVideoFrameDuration", "videoCaptureFrameDuration"})
            .dependsOn(QStringLiteral("outputVideoFrameRateDescription"),
                       {"outputVideoFrameDuration", "videoCaptureFrameDuration"})
            .dependsOn(QStringLiteral("outputVideoSizeInPixels"),
                       {"outputVideoSize", "selectedArea", "outputUseRetinaResolution", "captureFromDisplay",
                        "lastKnownIOSDeviceScreenSize"})
            .dependsOn(QStringLiteral("outputVideoSizeDependsOnInputSize"), {"outputVideoSize"})
            .dependsOn(QStringLiteral("canUseRetinaResolution"),
                       {"outputVideoSize", "selectedScreen", "captureFromDisplay"})
            .dependsOn(QStringLiteral("outputVideoSizeDescription"), {"outputVideoSizeInPixels", "selectedArea"})
            .dependsOn(QStringLiteral("outputVideoQuality"), {"canSelectOutputVideoQuality"})
            .dependsOn(QStringLiteral("canSelectOutputVideoQuality"), {"outputVideoCodecActual"})
            .dependsOn(QStringLiteral("estimatedBytesPerMinute"),
                       {"recordAudioInputDevice", "outputVideoCodecActual", "outputVideoQuality",
                        "outputVideoFrameRate", "outputVideoSizeInPixels", "outputAudioEncodingFormat",
                        "outputAudioBitRate", "outputAudioSampleRate", "outputAudioChannelLayout"})
            .dependsOn(QStringLiteral("outputVideoQualityDescription"),
                       {"outputVideoCodecActual", "outputVideoQuality", "estimatedBytesPerMinute"})
            .dependsOn(QStringLiteral("outputAudioBitRate"), {"outputAudioEncodingFormat"})
            .dependsOn(QStringLiteral("outputAudioSampleRate"), {"outputAudioEncodingFormat"})
            .dependsOn(QStringLiteral("outputAudioChannelLayout"), {"outputAudioEncodingFormat"})
            .dependsOn(QStringLiteral("outputAudioDescription"), {"outputAudioEncodingFormat", "outputAudioBitRate"})
            .dependsOn(QStringLiteral("availableOutputAudioChannelLayouts"), {"outputAudioEncodingFormat"});
        for (const char *key : {"doNothingAfterRecord", "enterEditingModeAfterRecord", "openWithAppAfterRecord",
                                "shareToServicesAfterRecord"})
            t.dependsOn(QString::fromLatin1(key), {"postRecordingAction"});
        t.dependsOn(QStringLiteral("nsSharingService"), {"nsSharingServiceNameToShareTo"});
        t.dependsOn(QStringLiteral("requiresAccessibility"),
                    {"animateMouseClicks", "showMouseClickName", "showMouseClickCount", "showMouseClickModifiers",
                     "showKeypressesNearMouse", "makeSoundOnMouseClick", "visualiseKeyPresses"});

        // Validators of the edited names and numbers: never refuse.
        t.addValidator(QStringLiteral("name"), [](const plat::Observable &object, QVariant &value, plat::ErrorPtr *) {
            const auto &preset = static_cast<const Preset &>(object);
            if (value.isNull() || !value.isValid()) {
                value = preset.name();
                return true;
            }
            if (value.metaType().id() != QMetaType::QString)
                return true;
            const QString trimmed = value.toString().trimmed();
            value = trimmed.isEmpty() ? preset.name() : trimmed;
            return true;
        });
        t.addValidator(QStringLiteral("startRecordingDurationQuantity"),
                       presetNumberValidator(StartRecordingDurationQuantity, 1, 86400));
        t.addValidator(QStringLiteral("stopRecordingDurationQuantity"),
                       presetNumberValidator(StopRecordingDurationQuantity, 1, 86400));
        t.addValidator(QStringLiteral("stopRecordingHintSecondsBefore"),
                       presetNumberValidator(StopRecordingHintSecondsBefore, 1, 3600));
        t.addValidator(QStringLiteral("customOutputVideoFrameRate"),
                       presetNumberValidator(CustomOutputVideoFrameRate, 1, 60));
        t.addValidator(QStringLiteral("outputFileNameNumberPadding"),
                       presetNumberValidator(OutputFileNameNumberPadding, 1, 9));
        return t;
    }();
    return &table;
}
