#pragma once
// Between the recording controller (the source) and the control panels: keeps
// the registered panels (strongly, in registration order, a panel registered
// twice hearing every push twice), observes the source's recording status and
// camera position, turns the source's answers into the numbers and
// dictionaries the panels understand, and remembers in the user defaults
// whether a panel is on screen.
//
// Set-up dictionary (pushed): "captureFromDisplay", "recordApplicationAudio"
// (bools), "captureSize", "outputSize" (QSizeF), "captureFrameRate",
// "targetOutputFrameRate" (doubles), then "cameraName" (display and camera
// sources with a name), "iOSDeviceName" (an iOS source with a name),
// "microphoneName" (a microphone with a name).
// Running figures (pulled): "duration" (plat::MediaTime; invalid without a
// source), "encodingRate" (double), "recordingSize" and "freeSpace" (quint64,
// only when not 0). Sound levels (pulled): "appAudioLevel", "micAudioLevel"
// (doubles), each only when it can be measured.
//
// Threads: pushes run on the calling thread (an observed change arrives on
// the thread that made it) and call the panels there, from a snapshot of the
// list taken under the glue's lock, so panels may be registered and
// unregistered from any thread meanwhile. Pulls run where the panel calls
// them (its main thread). No lock is held while a panel or the source is
// called.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/ControlPanel/ControlPanelProtocols.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QStringList>

#include <memory>
#include <mutex>
#include <vector>

class QLXSHAREDEDITING_EXPORT ControlPanelGlue : public std::enable_shared_from_this<ControlPanelGlue>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static const QString kControlPanelIsVisible; // "kControlPanelIsVisible", registered as NO

    static std::shared_ptr<ControlPanelGlue> controlPanelGlueWithSource(
        const std::shared_ptr<KelvaneControlPanelDataSource> &source);
    ControlPanelGlue(ConstructionKey, std::weak_ptr<KelvaneControlPanelDataSource> source);
    ~ControlPanelGlue();

    std::shared_ptr<KelvaneControlPanelDataSource> source() const { return m_source.lock(); }
    std::vector<ControlPanelPtr> controlPanels() const;

    void registerControlPanel(const ControlPanelPtr &panel);
    // Removes every occurrence.
    void unregisterControlPanel(const VortiqControlPanelProtocol *panel);

    // Stops the earlier observations, then observes the target's recording
    // key paths (when there are any) and camera key paths with the new and
    // initial options; each report pushes the derived status to every panel.
    void setupListenersOn(const std::shared_ptr<KelvaneControlPanelDataSource> &target,
                          const QStringList &propertiesThatChangeRecordingState,
                          const QStringList &propertiesThatChangeCameraState);

    void updateControlPanelsFromPreset(KelvaneControlPanelDataSource &source);
    void updateControlPanelsFromRecordingStatus(KelvaneControlPanelDataSource &source);
    void updateControlPanelsFromCameraPosition(KelvaneControlPanelDataSource &source);

    QVariantMap currentRecordingProperties(VortiqControlPanelProtocol *panel) const;
    QVariantMap audioLevels(VortiqControlPanelProtocol *panel) const;
    void changeCameraPosition(unsigned panelCameraStatus, VortiqControlPanelProtocol *sender);

    void controlPanelDidAppear(VortiqControlPanelProtocol *panel);
    void controlPanelDidDisappear(VortiqControlPanelProtocol *panel);
    void startRecording(VortiqControlPanelProtocol *panel);
    void stopRecording(VortiqControlPanelProtocol *panel);
    void pauseRecording(VortiqControlPanelProtocol *panel);
    void resumeRecording(VortiqControlPanelProtocol *panel);
    void abortRecording(VortiqControlPanelProtocol *panel);
    void retakeRecording(VortiqControlPanelProtocol *panel);

    static bool isControlPanelVisible();
    static void setIsControlPanelVisible(bool visible);

    // The tables of the panel's numbers.
    static unsigned panelRecordingStatus(int sourceStatus, bool scheduledInTheFuture);
    static unsigned panelCameraStatus(bool capturingFromCamera, int cameraPosition);
    // The source camera position for a panel camera status; -1 for none.
    static int sourceCameraPosition(unsigned panelCameraStatus);
    static QVariantMap recordingSetUp(const KelvaneControlPanelDataSource &source);

private:
    static void registerDefaults();

    std::weak_ptr<KelvaneControlPanelDataSource> m_source;
    mutable std::mutex m_panelsLock;
    std::vector<ControlPanelPtr> m_controlPanels;
    std::vector<plat::ObservationToken> m_recordingObservations;
    std::vector<plat::ObservationToken> m_cameraObservations;
};
