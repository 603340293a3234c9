#include "QLXSharedEditing/Source/ControlPanel/ControlPanelGlue.h"

#include "Platform/Foundation/PropertyTable.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Audio/AudioDevice.h"

#include <algorithm>

const QString KelvaneControlPanelDataSource::kRecordingStatusKey = QStringLiteral("recordingStatus");
const QString KelvaneControlPanelDataSource::kCameraPositionKey = QStringLiteral("cameraPosition");
const QString ControlPanelGlue::kControlPanelIsVisible = QStringLiteral("kControlPanelIsVisible");

VortiqControlPanelProtocol::~VortiqControlPanelProtocol() = default;

KelvaneControlPanelDataSource::~KelvaneControlPanelDataSource() = default;

bool KelvaneControlPanelDataSource::respondsToControlPanelAnimateCameraToPosition() const { return false; }
void KelvaneControlPanelDataSource::controlPanelAnimateCameraToPosition(int) {}
bool KelvaneControlPanelDataSource::respondsToControlPanelRegisterAudioLevelMonitor() const { return false; }
bool KelvaneControlPanelDataSource::controlPanelRegisterAudioLevelMonitor(VortiqControlPanelProtocol *,
                                                                          std::function<void(const QVariantList &)>,
                                                                          plat::ErrorPtr *)
{
    return false;
}
bool KelvaneControlPanelDataSource::respondsToControlPanelUnregisterAudioLevelMonitor() const { return false; }
void KelvaneControlPanelDataSource::controlPanelUnregisterAudioLevelMonitor(VortiqControlPanelProtocol *) {}

const plat::PropertyTable *KelvaneControlPanelDataSource::staticPropertyTable()
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add<KelvaneControlPanelDataSource>(
             kRecordingStatusKey, [](const KelvaneControlPanelDataSource &s) { return QVariant(s.recordingStatus()); },
             nullptr)
            .add<KelvaneControlPanelDataSource>(
                kCameraPositionKey, [](const KelvaneControlPanelDataSource &s) { return QVariant(s.cameraPosition()); },
                nullptr);
        return t;
    }();
    return &table;
}

const plat::PropertyTable *KelvaneControlPanelDataSource::propertyTable() const { return staticPropertyTable(); }

// --- ControlPanelGlue ---------------------------------------------------------------

namespace {
const QString kSetUpCaptureFromDisplay = QStringLiteral("captureFromDisplay");
const QString kSetUpRecordApplicationAudio = QStringLiteral("recordApplicationAudio");
const QString kSetUpCaptureSize = QStringLiteral("captureSize");
const QString kSetUpOutputSize = QStringLiteral("outputSize");
const QString kSetUpCaptureFrameRate = QStringLiteral("captureFrameRate");
const QString kSetUpTargetOutputFrameRate = QStringLiteral("targetOutputFrameRate");
const QString kSetUpCameraName = QStringLiteral("cameraName");
const QString kSetUpIOSDeviceName = QStringLiteral("iOSDeviceName");
const QString kSetUpMicrophoneName = QStringLiteral("microphoneName");
const QString kFiguresDuration = QStringLiteral("duration");
const QString kFiguresEncodingRate = QStringLiteral("encodingRate");
const QString kFiguresRecordingSize = QStringLiteral("recordingSize");
const QString kFiguresFreeSpace = QStringLiteral("freeSpace");
const QString kLevelsApplication = QStringLiteral("appAudioLevel");
const QString kLevelsMicrophone = QStringLiteral("micAudioLevel");
} // namespace

void ControlPanelGlue::registerDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        plat::UserDefaults::standardUserDefaults().registerDefaults({{kControlPanelIsVisible, false}});
    });
}

std::shared_ptr<ControlPanelGlue> ControlPanelGlue::controlPanelGlueWithSource(
    const std::shared_ptr<KelvaneControlPanelDataSource> &source)
{
    registerDefaults();
    return std::make_shared<ControlPanelGlue>(ConstructionKey(), source);
}

ControlPanelGlue::ControlPanelGlue(ConstructionKey, std::weak_ptr<KelvaneControlPanelDataSource> source)
    : m_source(std::move(source))
{}

ControlPanelGlue::~ControlPanelGlue() = default;

std::vector<ControlPanelPtr> ControlPanelGlue::controlPanels() const
{
    std::lock_guard lock(m_panelsLock);
    return m_controlPanels;
}

void ControlPanelGlue::registerControlPanel(const ControlPanelPtr &panel)
{
    if (!panel)
        return;
    std::lock_guard lock(m_panelsLock);
    m_controlPanels.push_back(panel);
}

void ControlPanelGlue::unregisterControlPanel(const VortiqControlPanelProtocol *panel)
{
    std::lock_guard lock(m_panelsLock);
    std::erase_if(m_controlPanels, [panel](const ControlPanelPtr &p) { return p.get() == panel; });
}

void ControlPanelGlue::setupListenersOn(const std::shared_ptr<KelvaneControlPanelDataSource> &target,
                                        const QStringList &propertiesThatChangeRecordingState,
                                        const QStringList &propertiesThatChangeCameraState)
{
    m_cameraObservations.clear();
    m_recordingObservations.clear();
    if (!target)
        return;
    const std::weak_ptr<ControlPanelGlue> weakGlue = weak_from_this();
    const std::weak_ptr<KelvaneControlPanelDataSource> weakTarget = target;
    const auto options = plat::ObservingOption::New | plat::ObservingOption::Initial;
    for (const QString &keyPath : propertiesThatChangeRecordingState) {
        m_recordingObservations.push_back(target->observe(keyPath, options, [weakGlue, weakTarget](const auto &) {
            auto glue = weakGlue.lock();
            auto source = weakTarget.lock();
            if (glue && source)
                glue->updateControlPanelsFromRecordingStatus(*source);
        }));
    }
    for (const QString &keyPath : propertiesThatChangeCameraState) {
        m_cameraObservations.push_back(target->observe(keyPath, options, [weakGlue, weakTarget](const auto &) {
            auto glue = weakGlue.lock();
            auto source = weakTarget.lock();
            if (glue && source)
                glue->updateControlPanelsFromCameraPosition(*source);
        }));
    }
}

unsigned ControlPanelGlue::panelRecordingStatus(int sourceStatus, bool scheduledInTheFuture)
{
    switch (sourceStatus) {
    case 1: return scheduledInTheFuture ? 1 : 2;
    case 2: return 3;
    case 3: return 4;
    default: return 0;
    }
}

unsigned ControlPanelGlue::panelCameraStatus(bool capturingFromCamera, int cameraPosition)
{
    if (!capturingFromCamera)
        return 0;
    switch (cameraPosition) {
    case 0: return 2;
    case 1: return 1;
    case 2: return 3;
    default: return 0;
    }
}

int ControlPanelGlue::sourceCameraPosition(unsigned panelCameraStatus)
{
    switch (panelCameraStatus) {
    case 3: return 2;
    case 2: return 0;
    case 1: return 1;
    default: return -1;
    }
}

QVariantMap ControlPanelGlue::recordingSetUp(const KelvaneControlPanelDataSource &source)
{
    QVariantMap setUp {
        {kSetUpCaptureFromDisplay, source.isCapturingFromDisplay()},
        {kSetUpRecordApplicationAudio, source.isCapturingApplicationAudio()},
        {kSetUpCaptureSize, source.selectedAreaInPoints()},
        {kSetUpOutputSize, source.outputVideoSizeInPixels()},
        {kSetUpCaptureFrameRate, source.videoCaptureFrameRate()},
        {kSetUpTargetOutputFrameRate, source.outputVideoEncodingFrameRate()},
    };
    if (source.isCapturingFromDisplay() && source.isCapturingFromCamera()) {
        const QString name = source.cameraLocalizedName();
        if (!name.isNull())
            setUp.insert(kSetUpCameraName, name);
    }
    if (!source.isCapturingFromDisplay() && source.isCapturingFromiOSDevice()) {
        const QString name = source.iOSDeviceLocalizedName();
        if (!name.isNull())
            setUp.insert(kSetUpIOSDeviceName, name);
    }
    if (source.isCapturingFromMicrophone()) {
        const QString name = source.microphoneLocalizedName();
        if (!name.isNull())
            setUp.insert(kSetUpMicrophoneName, name);
    }
    return setUp;
}

void ControlPanelGlue::updateControlPanelsFromPreset(KelvaneControlPanelDataSource &source)
{
    const QVariantMap setUp = recordingSetUp(source);
    for (const ControlPanelPtr &panel : controlPanels())
        panel->initialRecordingPropertiesDidChange(setUp);
}

void ControlPanelGlue::updateControlPanelsFromRecordingStatus(KelvaneControlPanelDataSource &source)
{
    const int status = source.recordingStatus();
    const unsigned panelStatus = panelRecordingStatus(status, status == 1 && source.recordingIsScheduledInTheFuture());
    for (const ControlPanelPtr &panel : controlPanels())
        panel->recordingStatusDidChange(panelStatus);
}

void ControlPanelGlue::updateControlPanelsFromCameraPosition(KelvaneControlPanelDataSource &source)
{
    const bool camera = source.isCapturingFromCamera();
    const unsigned status = panelCameraStatus(camera, camera ? source.cameraPosition() : -1);
    for (const ControlPanelPtr &panel : controlPanels())
        panel->cameraStatusDidChange(status);
}

QVariantMap ControlPanelGlue::currentRecordingProperties(VortiqControlPanelProtocol *) const
{
    const auto source = m_source.lock();
    QVariantMap figures {
        {kFiguresDuration, QVariant::fromValue(source ? source->recordingDuration() : plat::MediaTime::invalid())},
        {kFiguresEncodingRate, source ? source->averageWritingVideoFrameRate() : 0.0},
    };
    const quint64 size = source ? source->recordingSizeInBytes() : 0;
    if (size != 0)
        figures.insert(kFiguresRecordingSize, QVariant::fromValue<quint64>(size));
    const quint64 space = source ? source->freeSpaceOnRecordingVolume() : 0;
    if (space != 0)
        figures.insert(kFiguresFreeSpace, QVariant::fromValue<quint64>(space));
    return figures;
}

QVariantMap ControlPanelGlue::audioLevels(VortiqControlPanelProtocol *) const
{
    QVariantMap levels;
    const auto source = m_source.lock();
    if (!source)
        return levels;
    if (source->isCapturingApplicationAudio()) {
        if (source->isCapturingFromDisplay()) {
            const auto capture = AudioDevice::designatedApplicationAudioDevice();
            const auto output = AudioDevice::defaultOutputDevice();
            if (capture && output && output->isEqual(capture.get()))
                levels.insert(kLevelsApplication, capture->averageRecordVolume() * source->applicationAudioVolume());
        } else {
            levels.insert(kLevelsApplication, source->iosDeviceAudioLevels() * source->applicationAudioVolume());
        }
    }
    if (source->isCapturingFromMicrophone()) {
        if (const auto microphone = source->selectedMicrophoneDevice())
            levels.insert(kLevelsMicrophone, microphone->averageRecordVolume() * source->microphoneAudioVolume());
    }
    return levels;
}

void ControlPanelGlue::changeCameraPosition(unsigned panelCameraStatus, VortiqControlPanelProtocol *)
{
    const auto source = m_source.lock();
    if (!source || !source->respondsToControlPanelAnimateCameraToPosition())
        return;
    const int position = sourceCameraPosition(panelCameraStatus);
    if (position >= 0)
        source->controlPanelAnimateCameraToPosition(position);
}

void ControlPanelGlue::controlPanelDidAppear(VortiqControlPanelProtocol *panel)
{
    if (const auto source = m_source.lock(); source && source->respondsToControlPanelRegisterAudioLevelMonitor())
        source->controlPanelRegisterAudioLevelMonitor(panel, nullptr, nullptr);
    setIsControlPanelVisible(true);
}

void ControlPanelGlue::controlPanelDidDisappear(VortiqControlPanelProtocol *panel)
{
    if (const auto source = m_source.lock(); source && source->respondsToControlPanelUnregisterAudioLevelMonitor())
        source->controlPanelUnregisterAudioLevelMonitor(panel);
    setIsControlPanelVisible(false);
}

#define VK_GLUE_FORWARD(method, sourceMethod)                                                                          \
    void ControlPanelGlue::method(VortiqControlPanelProtocol *panel)                                                   \
    {                                                                                                                  \
        if (const auto source = m_source.lock())                                                                       \
            source->sourceMethod(panel);                                                                               \
    }
VK_GLUE_FORWARD(startRecording, controlPanelStartRecording)
VK_GLUE_FORWARD(stopRecording, controlPanelStopRecording)
VK_GLUE_FORWARD(pauseRecording, controlPanelPauseRecording)
VK_GLUE_FORWARD(resumeRecording, controlPanelResumeRecording)
VK_GLUE_FORWARD(abortRecording, controlPanelAbortRecording)
VK_GLUE_FORWARD(retakeRecording, controlPanelRetakeRecording)
#undef VK_GLUE_FORWARD

bool ControlPanelGlue::isControlPanelVisible()
{
    registerDefaults();
    return plat::UserDefaults::standardUserDefaults().boolForKey(kControlPanelIsVisible);
}

void ControlPanelGlue::setIsControlPanelVisible(bool visible)
{
    registerDefaults();
    plat::UserDefaults::standardUserDefaults().setBool(visible, kControlPanelIsVisible);
}
