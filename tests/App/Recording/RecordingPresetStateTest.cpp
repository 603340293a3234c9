// What the recording controller reads of and writes into presets: the capture
// guide's area and look, and the camera's picture-in-picture state (the
// debounced save of a dragged camera, the working copy, the position
// commands and the transform a move sets at once).
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Recording/CameraPIPController.h"
#include "Recording/CaptureGuide.h"
#include "Recording/KelvanePermissions.h"

#include "QLXAVFoundation/Source/Capture Interface/AskForPermission.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationContext.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationTransaction.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <gtest/gtest.h>

namespace {

// Runs the main event loop for about `seconds`.
void presetStateSpin(double seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// A preset whose live project holds a camera of `cameraPoints` in an area of
// `areaPoints`.
struct CameraFixture
{
    explicit CameraFixture(QSizeF cameraPoints = QSizeF(1280, 720), QSizeF areaPoints = QSizeF(1024, 768))
    {
        preset = Preset::initWithName(QStringLiteral("Camera test"));
        preset->setSelectedArea(QRectF(QPointF(0, 0), areaPoints));
        project = Project::project();
        camera = BasicSegment::segmentWithTimeRange(plat::MediaTimeRange::makeFromTimeToTime(
            plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(10, 600)));
        camera->setName(QStringLiteral("camera"));
        camera->setSize(ZephroSize::sizeWithPoints(cameraPoints, 1.0));
        camera->setScale(QLXVector3::vectorWithX(0.25, 1, 0.25));
        camera->setTranslation(QLXVector3::vectorWithX(300, 0, -200));
        camera->setDraggerRotation(QLXVector3::vectorWithX(0, 10, 0));
        camera->setOpacity(0.75f);
        project->addSegment(camera);
        preset->setProject(project);
        controller.setRecordingPreset(preset);
        controller.setRecordingProject(project);
    }

    std::shared_ptr<Preset> preset;
    std::shared_ptr<Project> project;
    std::shared_ptr<BasicSegment> camera;
    bool recording = false;
    CameraPIPController controller {{[this] { return recording; }, [this] { return recording; }}};
};

bool presetStateVectorIs(const std::shared_ptr<QLXVector3> &v, double x, double y, double z)
{
    return v && std::abs(v->x() - x) < 1e-9 && std::abs(v->y() - y) < 1e-9 && std::abs(v->z() - z) < 1e-9;
}

// Answers the permissions the test decides; counts the refusal alerts.
class PresetStatePermissions : public AskForPermission
{
public:
    PresetStatePermissions(bool audio, bool camera)
        : m_audio(audio)
        , m_camera(camera)
    {
        setAlertRunner([this](const QString &, const QString &) {
            ++alerts;
            return 1000;
        });
        setPrivacySettingsOpener([](bool) {});
    }
    qint64 permissionStatusForMediaType(plat::CaptureMediaType type) const override
    {
        const bool granted = type == plat::CaptureMediaType::Audio ? m_audio : m_camera;
        return granted ? plat::CaptureDevice::Authorized : plat::CaptureDevice::Denied;
    }
    int alerts = 0;

private:
    bool m_audio;
    bool m_camera;
};

} // namespace

TEST(PresetPermissions, RefusedFeaturesAreSwitchedOffOnlyWithoutPrompting)
{
    struct Row
    {
        bool audioGranted, cameraGranted, prompt;
        bool microphone, appAudio, camera;
        bool audioChanged, cameraChanged;
        int alerts;
    };
    const Row rows[] = {
        {false, true, false, true, true, true, true, false, 0},
        {true, false, false, true, true, false, false, false, 0},
        {true, false, false, false, false, true, false, true, 0},
        {false, false, true, true, true, true, false, false, 2},
        {true, true, false, true, true, true, false, false, 0},
    };
    for (const Row &row : rows) {
        auto preset = Preset::initWithName(QStringLiteral("Permissions"));
        preset->setRecordAudioInputDevice(row.microphone);
        preset->setRecordApplicationAudio(row.appAudio);
        preset->setRecordCamera(row.camera);
        auto asker = std::make_shared<PresetStatePermissions>(row.audioGranted, row.cameraGranted);
        int calls = 0;
        bool audioChanged = false;
        bool cameraChanged = false;
        KelvanePermissions::beforeUsingThisPresetAskPermission(
            preset, row.prompt,
            [&](bool audio, bool camera) {
                ++calls;
                audioChanged = audio;
                cameraChanged = camera;
            },
            asker);
        presetStateSpin(0.05);
        const int index = static_cast<int>(&row - rows);
        EXPECT_EQ(calls, 1) << index;
        EXPECT_EQ(audioChanged, row.audioChanged) << index;
        EXPECT_EQ(cameraChanged, row.cameraChanged) << index;
        EXPECT_EQ(asker->alerts, row.alerts) << index;
        const bool audioOff = !row.audioGranted && !row.prompt;
        EXPECT_EQ(preset->recordAudioInputDevice(), row.microphone && !audioOff) << index;
        EXPECT_EQ(preset->recordApplicationAudio(), row.appAudio && !audioOff) << index;
        EXPECT_EQ(preset->recordCamera(), row.camera && (row.cameraGranted || row.prompt)) << index;
    }
}

TEST(CaptureGuideReaders, AreaComesFromThePresetAndLookFromThePreferences)
{
    EXPECT_FALSE(CaptureGuideArea::fromPreset(nullptr).captureFromDisplay) << "no preset captures nothing";
    auto preset = Preset::initWithName(QStringLiteral("Guide"));
    preset->setCaptureFromDisplay(true);
    preset->setSelectedArea(QRectF(40, 30, 640, 480));
    preset->setSelectedAreaIsFullscreen(false);
    const CaptureGuideArea area = CaptureGuideArea::fromPreset(preset.get());
    EXPECT_TRUE(area.captureFromDisplay);
    EXPECT_EQ(area.selectedArea, QRectF(40, 30, 640, 480));
    EXPECT_EQ(area.guideRect(), QRectF(40, 30, 640, 480));
    preset->setCaptureFromDisplay(false);
    EXPECT_FALSE(CaptureGuideArea::fromPreset(preset.get()).captureFromDisplay);

    plat::UserDefaults &store = plat::UserDefaults::standardUserDefaults();
    VortiqKelvanePreferences &prefs = VortiqKelvanePreferences::defaultController();
    for (const QString &key : {kShowCaptureGuideBeforeRecording, kShowCaptureGuideDuringRecording, kCaptureGuideWidth})
        store.removeObjectForKey(key);
    CaptureGuideSettings defaults = CaptureGuideSettings::fromPreferences(prefs);
    EXPECT_FALSE(defaults.showCaptureGuideBeforeRecording);
    EXPECT_FALSE(defaults.showCaptureGuideDuringRecording);
    EXPECT_TRUE(defaults.captureGuideColorIdle.isValid());

    // With the default preferences the guide is never made.
    CaptureGuide guide;
    preset->setCaptureFromDisplay(true);
    for (unsigned status : {0u, 1u, 2u, 3u})
        guide.updateCaptureGuideForPreset(preset, status, prefs);
    EXPECT_EQ(guide.captureGuideWindow(), nullptr);

    // A changed width is read at the next update; a preset that captures no
    // display hides the guide whatever the settings.
    store.setBool(true, kShowCaptureGuideDuringRecording);
    store.setInteger(7, kCaptureGuideWidth);
    const CaptureGuideSettings changed = CaptureGuideSettings::fromPreferences(prefs);
    EXPECT_TRUE(changed.showCaptureGuideDuringRecording);
    EXPECT_EQ(changed.captureGuideWidth, 7u);
    preset->setCaptureFromDisplay(false);
    guide.updateCaptureGuideForPreset(preset, 2, prefs);
    EXPECT_EQ(guide.captureGuideWindow(), nullptr);
    guide.updateCaptureGuideForPreset(nullptr, 2, prefs);
    EXPECT_EQ(guide.captureGuideWindow(), nullptr);
    for (const QString &key : {kShowCaptureGuideBeforeRecording, kShowCaptureGuideDuringRecording, kCaptureGuideWidth})
        store.removeObjectForKey(key);
}

TEST(CameraPIPState, ADragIsSavedOnceHalfASecondAfterItsLastChange)
{
    CameraFixture f;
    f.preset->setRecordCameraStartPosition(0);
    EXPECT_FALSE(f.preset->haveCameraPIPState());

    // Other segments changed: nothing is scheduled.
    auto other = BasicSegment::segmentWithTimeRange(
        plat::MediaTimeRange::makeFromTimeToTime(plat::MediaTime::zero(), plat::MediaTime::makeWithSeconds(1, 600)));
    other->setName(QStringLiteral("screen"));
    f.controller.translationChangedByDragging({other});
    EXPECT_FALSE(f.controller.isSaveScheduled());

    // A drag for about 1.2 s, a change every 0.1 s.
    QElapsedTimer drag;
    drag.start();
    for (int step = 0; step < 12; ++step) {
        f.camera->setTranslation(QLXVector3::vectorWithX(300 + step, 0, -200));
        f.controller.translationChangedByDragging({other, f.camera});
        presetStateSpin(0.1);
        EXPECT_FALSE(f.preset->haveCameraPIPState()) << "saved during the drag, step " << step;
    }
    presetStateSpin(0.25);
    EXPECT_FALSE(f.preset->haveCameraPIPState()) << "saved before half a second had passed";
    presetStateSpin(0.6);
    ASSERT_TRUE(f.preset->haveCameraPIPState());
    EXPECT_FALSE(f.controller.isSaveScheduled());

    bool restored = false;
    f.preset->restoreState([&](bool ok, std::shared_ptr<QLXVector3> scale, std::shared_ptr<QLXVector3> translation,
                               std::shared_ptr<QLXVector3> rotation, float opacity) {
        restored = ok;
        EXPECT_TRUE(presetStateVectorIs(scale, 0.25, 1, 0.25));
        EXPECT_TRUE(presetStateVectorIs(translation, 311, 0, -200)) << "the last position of the drag";
        EXPECT_TRUE(presetStateVectorIs(rotation, 0, 10, 0));
        EXPECT_FLOAT_EQ(opacity, 0.75f) << "the segment's opacity";
    });
    EXPECT_TRUE(restored);
    EXPECT_TRUE(presetStateVectorIs(f.controller.cameraPIPTranslation(), 311, 0, -200)) << "working copy replaced";
    EXPECT_FLOAT_EQ(f.controller.cameraPIPOpacity(), 0.75f);
    EXPECT_TRUE(f.controller.describeCurrentTransform().startsWith(QStringLiteral("Camera test | scale: ")));
}

TEST(CameraPIPState, NothingIsSavedOutsidePictureInPictureOrWithoutAPreset)
{
    CameraFixture f;
    f.preset->setRecordCameraStartPosition(1);
    f.controller.saveActualOSGCameraPositionToPreset();
    EXPECT_FALSE(f.preset->haveCameraPIPState()) << "full screen never overwrites the state";

    f.preset->setRecordCameraStartPosition(0);
    f.controller.setRecordingPreset(nullptr);
    f.controller.saveActualOSGCameraPositionToPreset();
    f.controller.saveTransientAnimatedCameraPositionToPreset();
    EXPECT_FALSE(f.preset->haveCameraPIPState());

    // The working copy is stored only when all three vectors are set.
    f.controller.setRecordingPreset(f.preset);
    f.controller.saveTransientAnimatedCameraPositionToPreset();
    EXPECT_FALSE(f.preset->haveCameraPIPState());
    f.controller.setCameraPIPState(QLXVector3::vectorWithX(0.5, 1, 0.5), QLXVector3::vectorWithX(10, 0, 20),
                                   QLXVector3::zero(), 0.5f);
    f.controller.saveTransientAnimatedCameraPositionToPreset();
    EXPECT_TRUE(f.preset->haveCameraPIPState());

    // A project without a camera: nothing found, nothing stored.
    CameraFixture bare;
    bare.project->removeSegment(bare.camera);
    bare.preset->setRecordCameraStartPosition(0);
    bare.controller.saveActualOSGCameraPositionToPreset();
    EXPECT_FALSE(bare.preset->haveCameraPIPState());
    EXPECT_EQ(bare.controller.cameraSegmentFromProject(), nullptr);
}

TEST(CameraPIPState, TheWorkingCopyIsLoadedFromThePresetOrItsDefaultIsMade)
{
    CameraFixture f;
    f.preset->storePIPState(*QLXVector3::vectorWithX(0.3, 1, 0.3), *QLXVector3::vectorWithX(-50, 0, 40),
                            *QLXVector3::zero(), 0.9);
    EXPECT_TRUE(f.controller.deriveCameraTransformFromSegmentOrPreset());
    EXPECT_TRUE(presetStateVectorIs(f.controller.cameraPIPScale(), 0.3, 1, 0.3));
    EXPECT_TRUE(presetStateVectorIs(f.controller.cameraPIPTranslation(), -50, 0, 40));
    EXPECT_NEAR(f.controller.cameraPIPOpacity(), 0.9f, 1e-6);

    // No stored state and no camera to make a default from: false, and the
    // working copy keeps its values.
    CameraFixture none;
    none.controller.setCameraPIPState(QLXVector3::identity(), QLXVector3::zero(), QLXVector3::zero(), 1.0f);
    EXPECT_FALSE(none.controller.deriveCameraTransformFromSegmentOrPreset());
    EXPECT_TRUE(presetStateVectorIs(none.controller.cameraPIPScale(), 1, 1, 1));
    none.controller.clearCameraPIPState();
    EXPECT_EQ(none.controller.cameraPIPScale(), nullptr);
}

TEST(CameraPIPState, FullScreenFitsTheCameraIntoTheArea)
{
    struct Row
    {
        QSizeF area;
        double sx, sz;
    };
    for (const Row &row : {Row {QSizeF(1024, 768), 0.8, 0.8}, Row {QSizeF(2560, 1080), 1.5, 1.5}}) {
        CameraFixture f(QSizeF(1280, 720), row.area);
        const CameraPlacement::Target target = f.controller.targetForCurrentPosition(1, *f.camera);
        ASSERT_TRUE(target.scale.has_value());
        EXPECT_NEAR((*target.scale)[0], row.sx, 1e-9) << row.area.width();
        EXPECT_NEAR((*target.scale)[1], 1.0, 1e-9);
        EXPECT_NEAR((*target.scale)[2], row.sz, 1e-9);
        ASSERT_TRUE(target.translation.has_value());
        EXPECT_EQ(*target.translation, (CameraPlacement::Vector {0, 0, 0}));
    }
}

TEST(CameraPIPState, CommandsChangeThePresetOnlyOutsideARecording)
{
    CameraFixture f;
    f.preset->setRecordCameraStartPosition(0);
    f.controller.animateCameraToPosition(1);
    EXPECT_EQ(f.controller.cameraPosition(), 1);
    EXPECT_EQ(f.preset->recordCameraStartPosition(), 1) << "outside a recording the preset keeps the choice";

    // During a recording the movie shows the move; the preset stays.
    f.preset->setRecordCameraStartPosition(0);
    f.recording = true;
    f.controller.animateCameraToPosition(2);
    EXPECT_EQ(f.controller.cameraPosition(), 2);
    EXPECT_EQ(f.controller.targetPosition(), 2);
    EXPECT_EQ(f.preset->recordCameraStartPosition(), 0);
    f.recording = false;
    EXPECT_EQ(f.controller.targetPosition(), 0) << "the next recording starts from the preset's position";
}

TEST(CameraPIPState, ACameraThatStartsHiddenGetsItsTransformAtOnce)
{
    CameraFixture f;
    f.preset->setRecordCameraStartPosition(2);
    f.preset->storePIPState(*QLXVector3::vectorWithX(0.4, 1, 0.4), *QLXVector3::vectorWithX(120, 0, -80),
                            *QLXVector3::vectorWithX(0, 5, 0), 1.0);
    // Set-up of a recording that starts hidden: zero vectors, invisible.
    f.controller.animateCameraToCurrentPresetPosition(2);
    EXPECT_TRUE(presetStateVectorIs(f.camera->scale(), 0, 0, 0));
    EXPECT_TRUE(presetStateVectorIs(f.camera->translation(), 0, 0, 0));
    EXPECT_EQ(f.controller.cameraPosition(), 2);

    // Showing it during the recording (commands pass the preset's start
    // position, hidden): the picture-in-picture transform is set at once.
    f.recording = true;
    f.controller.animateCameraToPosition(0);
    EXPECT_TRUE(presetStateVectorIs(f.camera->scale(), 0.4, 1, 0.4));
    EXPECT_TRUE(presetStateVectorIs(f.camera->translation(), 120, 0, -80));
    EXPECT_TRUE(presetStateVectorIs(f.camera->draggerRotation(), 0, 5, 0));
    EXPECT_EQ(f.controller.cameraPosition(), 0);
    EXPECT_EQ(f.preset->recordCameraStartPosition(), 2);

    // Without a camera segment nothing moves and the command's position stays.
    f.project->removeSegment(f.camera);
    f.controller.animateCameraToPosition(1);
    EXPECT_EQ(f.controller.cameraPosition(), 1);
}

TEST(CameraPIPState, AMoveBlendsTransformAndOpacityOverHalfASecondAndANewOneTakesOver)
{
    CameraFixture f;
    f.preset->setRecordCameraStartPosition(0);
    f.preset->storePIPState(*QLXVector3::vectorWithX(0.25, 1, 0.25), *QLXVector3::vectorWithX(300, 0, -200),
                            *QLXVector3::vectorWithX(0, 10, 0), 0.75f);
    f.recording = true;

    // Picture-in-picture to full screen (a 16:9 camera in a 4:3 area).
    f.controller.animateCameraToPosition(1);
    const auto first = f.controller.cameraAnimationTransaction();
    ASSERT_NE(first, nullptr) << "the move runs as a transaction";
    EXPECT_NEAR(first->duration(), 0.5, 1e-9);
    EXPECT_EQ(f.controller.cameraPosition(), 1);
    presetStateSpin(0.2);
    EXPECT_GT(f.camera->scale()->x(), 0.25 + 1e-3) << "the move is under way";
    EXPECT_LT(f.camera->scale()->x(), 0.8 - 1e-3) << "not there at once";
    EXPECT_GT(f.camera->translation()->x(), 1e-3);
    EXPECT_LT(f.camera->translation()->x(), 300 - 1e-3);
    presetStateSpin(0.6);
    EXPECT_EQ(f.controller.cameraAnimationTransaction(), nullptr) << "a finished move lets go";
    EXPECT_TRUE(presetStateVectorIs(f.camera->scale(), 0.8, 1, 0.8));
    EXPECT_TRUE(presetStateVectorIs(f.camera->translation(), 0, 0, 0));
    EXPECT_TRUE(presetStateVectorIs(f.camera->draggerRotation(), 0, 0, 0));
    EXPECT_NEAR(f.camera->opacity(), 0.75f, 1e-5);

    // Hiding fades the opacity and keeps the transform; showing it again
    // within the half second cancels the fade and starts where it got to.
    f.controller.animateCameraToPosition(2);
    const auto hide = f.controller.cameraAnimationTransaction();
    ASSERT_NE(hide, nullptr);
    presetStateSpin(0.2);
    const float halfway = f.camera->opacity();
    EXPECT_GT(halfway, 0.01f);
    EXPECT_LT(halfway, 0.74f);
    EXPECT_TRUE(presetStateVectorIs(f.camera->scale(), 0.8, 1, 0.8)) << "hiding keeps the transform";
    f.controller.animateCameraToPosition(0);
    const auto show = f.controller.cameraAnimationTransaction();
    ASSERT_NE(show, nullptr);
    EXPECT_NE(show, hide);
    EXPECT_NEAR(f.camera->opacity(), halfway, 0.05f) << "the new move starts from the camera's opacity";
    presetStateSpin(0.7);
    EXPECT_EQ(f.controller.cameraAnimationTransaction(), nullptr);
    EXPECT_FALSE(hide->completed()) << "the cancelled fade never finished";
    EXPECT_NEAR(f.camera->opacity(), 0.75f, 1e-5);
    EXPECT_TRUE(presetStateVectorIs(f.camera->scale(), 0.25, 1, 0.25));
    EXPECT_TRUE(presetStateVectorIs(f.camera->translation(), 300, 0, -200));
    EXPECT_TRUE(presetStateVectorIs(f.camera->draggerRotation(), 0, 10, 0));
    EXPECT_EQ(f.preset->recordCameraStartPosition(), 0) << "moves during a recording leave the preset";
}

TEST(CameraPIPState, WithAnimationsOffAMoveOnlySetsThePosition)
{
    CameraFixture f;
    f.preset->setRecordCameraStartPosition(0);
    f.recording = true;
    const auto context = PropertyAnimationContext::current();
    context->disableAnimations();
    f.controller.animateCameraToPosition(1);
    context->enableAnimations();
    EXPECT_EQ(f.controller.cameraAnimationTransaction(), nullptr);
    EXPECT_EQ(f.controller.cameraPosition(), 1);
    presetStateSpin(0.1);
    EXPECT_TRUE(presetStateVectorIs(f.camera->scale(), 0.25, 1, 0.25)) << "nothing moves";
}
