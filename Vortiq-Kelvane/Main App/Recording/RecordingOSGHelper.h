#pragma once
// Scene-graph work of the live recording scene: the click markers (a 64 by 64
// textured quad in the x-z plane, centred on the click, that keeps its colour
// while the button is down and fades out after the release), their release
// and the dragging of the newest one, and the small conversions the input
// overlays use.
//
// A marker is a matrix transform whose only child is the geode "click
// animation" with the geometry "click drawable"; its colour and fade run in a
// ColorAndFadeTextureOverTimeCallback. The geode draws with the fixed-function
// pipeline (an empty, protected program), lighting off, the style's image on
// texture unit 0 and premultiplied blending.
//
// It also builds the live scene for a project, with the application's own
// scene items for the live segments, and hands captured frames to the items
// that paint them.
//
// Threads: main thread (the live scene is drawn on the main queue), except
// sendSampleBufferToOSG, which runs on a capture queue and only reads the
// project and the scene before it hops to the main queue.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/SampleBuffer.h"

#include <osg/ref_ptr>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace osg {
class MatrixTransform;
class Node;
} // namespace osg

namespace plat {
class InputEvent;
} // namespace plat

class GroupSegment;
class MetadataRecorder;
class OSGProjectScene;
class OSGProjectSceneFeedback;
class OSGSampleBufferOSGItem;
class Preset;
class Project;

// Named segments of the live project the overlays use.
VORTIQKELVANEAPP_EXPORT extern const QString kKelvaneSegmentMouseClickLabel; // "mouseClickLabel"

// What a preset asks the mouse label to show for a click.
struct VORTIQKELVANEAPP_EXPORT MouseLabelOptions
{
    bool showMouseClickModifiers = false;
    bool showMouseClickName = false;
    bool showMouseClickCount = false;
};

class VORTIQKELVANEAPP_EXPORT RecordingOSGHelper
{
public:
    RecordingOSGHelper() = delete;

    static const char *const kClickAnimationGeodeName; // "click animation"
    static const char *const kClickDrawableName; // "click drawable"
    static const char *const kClickPrimerName; // "click marker primer"
    static const char *const kLabelPrimerName; // "label primer"
    static constexpr double kClickPrimerSeconds = 5.0;
    static constexpr double kClickMarkerSize = 64.0;
    static constexpr double kClickAnimationSeconds = 1.25;

    // The scene of a live project on the target screen, with the live
    // items: the mouse label fades (KelvaneFadeOutTextItem), the key-press
    // label fades by itself (KelvaneRealtimeOSGKeypressItem) and the captured
    // screen is painted by an OSGRealtimeScreenMediaItem. Offline, the
    // scene's OpenGL context is made for the target screen at once. Null
    // with *error without a screen or a project, or when the scene fails.
    static std::shared_ptr<OSGProjectScene> setupOSGSceneForProject(
        const std::shared_ptr<Project> &project, const plat::ScreenPtr &targetScreen, bool offline,
        const std::weak_ptr<OSGProjectSceneFeedback> &feedback, plat::ErrorPtr *error = nullptr);
    // Hands a captured video frame of the track ("screen", "camera",
    // "iOSVideo") to the scene item of its live segment on the main queue
    // (one pending hand-over per item: a newer frame replaces the waiting
    // one). True, with the frame's presentation time, when the track has a
    // live segment; false and the invalid time otherwise.
    static bool sendSampleBufferToOSG(const QString &trackName, const plat::SampleBufferPtr &buffer,
                                      const std::shared_ptr<OSGProjectScene> &scene,
                                      const std::shared_ptr<Project> &project, plat::MediaTime *lastPresentationTime);
    // The frames still waiting for their hand-over, taken from the queue
    // (the queued hand-overs then find nothing). A drawing tick takes them
    // under the caller's live-frame lock and paints them (paintFrames, main
    // thread) before it draws, so it composes the newest captured pictures.
    using PendingFrameList = std::vector<std::pair<std::shared_ptr<OSGSampleBufferOSGItem>, plat::SampleBufferPtr>>;
    static PendingFrameList takePendingFrames();
    static void paintFrames(const PendingFrameList &frames);
    // The live segment's name for a capture track, empty for other tracks.
    static QString liveSegmentNameForTrack(const QString &trackName);

    // --- Input overlays of the live scene (RecordingOSGHelperEvents.cpp) ----
    // Each does nothing when the live project lacks the segment or item it
    // works on. The point of the pointer is its location at the moment of
    // handling, mapped to the first recorded screen and into the screencast.
    //
    // A click marker under the pointer (a mouse-up first releases the
    // others), when the preset shows anything of clicks.
    static void insertClickAnimationWithEvent(const plat::InputEvent &event, const Preset &preset,
                                              const std::shared_ptr<OSGProjectScene> &scene,
                                              const std::shared_ptr<Project> &project,
                                              const std::shared_ptr<MetadataRecorder> &metadata);
    // A clear click marker of the preset's style in the middle of the
    // screen item, drawn once: it changes no pixel, and the renderer has
    // then prepared a marker's drawing before the first click (a software
    // renderer takes tens of milliseconds the first time, more than a frame
    // of the recording). It leaves after its first draw, or after
    // kClickPrimerSeconds drawn or not. Its nodes are named kClickPrimerName,
    // so it is no click marker. Nothing when the preset animates no clicks
    // or the live project has no screen item; true when one was added.
    static bool primeClickMarkerDrawing(const Preset &preset, const std::shared_ptr<OSGProjectScene> &scene,
                                        const std::shared_ptr<Project> &project);
    // The same for the live text labels the preset shows (the key-press
    // label, the mouse label): their first pictures would each be drawn as
    // the renderer prepares that drawing. A primer of kLabelPrimerName
    // beside each label draws a picture of the label's size and format
    // through the label's own state and draw callback, at an opacity so low
    // that every pixel stays as it was: once, and again after its picture
    // changed (an update of the texture, as each key press makes). It leaves
    // after those draws, or after kClickPrimerSeconds. True when a primer
    // was added.
    static bool primeLabelDrawing(const Preset &preset, const std::shared_ptr<OSGProjectScene> &scene,
                                  const std::shared_ptr<Project> &project);
    static void notifyExistingAnimationsOfMouseUp(const plat::InputEvent &event,
                                                  const std::shared_ptr<OSGProjectScene> &scene,
                                                  const std::shared_ptr<Project> &project);
    static void notifyExistingAnimationsOfKeyUp(const plat::InputEvent &event,
                                                const std::shared_ptr<OSGProjectScene> &scene,
                                                const std::shared_ptr<Project> &project);
    // Every marker and the label released at once.
    static void notifyExistingAnimationsOfMouseAndKeyUp(const std::shared_ptr<OSGProjectScene> &scene,
                                                        const std::shared_ptr<Project> &project);
    static void fadeOutMouseLabelSegmentForEvent(const plat::InputEvent &event,
                                                 const std::shared_ptr<OSGProjectScene> &scene,
                                                 const std::shared_ptr<Project> &project);
    static void fadeOutMouseLabelSegment(bool isMouseUp, bool isKeyUp, const std::shared_ptr<OSGProjectScene> &scene,
                                         const std::shared_ptr<Project> &project);
    static void updateMouseLabelSegmentForClick(const plat::InputEvent &event, const Preset &preset,
                                                const std::shared_ptr<OSGProjectScene> &scene,
                                                const std::shared_ptr<Project> &project);
    static void updateMouseLabelSegmentForKeypress(const plat::InputEvent &event, const Preset &preset,
                                                   const std::shared_ptr<OSGProjectScene> &scene,
                                                   const std::shared_ptr<Project> &project);
    // Shows the text (not empty) and holds the label visible while the
    // button or key is down.
    static void updateMouseLabelSegmentWithText(const QString &text, const plat::InputEvent &event,
                                                const std::shared_ptr<OSGProjectScene> &scene,
                                                const std::shared_ptr<Project> &project);
    // The label follows the pointer; a drag also moves the newest marker.
    static void updateMouseMovement(const plat::InputEvent &event, const Preset &preset,
                                    const std::shared_ptr<OSGProjectScene> &scene,
                                    const std::shared_ptr<Project> &project,
                                    const std::shared_ptr<MetadataRecorder> &metadata);
    // The pointer's place in the screencast item's coordinates, or nothing
    // without a screencast segment or item.
    static std::optional<QPointF> livePointerPosition(const Preset &preset,
                                                      const std::shared_ptr<OSGProjectScene> &scene,
                                                      const std::shared_ptr<Project> &project,
                                                      const std::shared_ptr<MetadataRecorder> &metadata);

    // The object when it is of the class (or derived from it), else null.
    template <class T, class U> static std::shared_ptr<T> safeCast(const std::shared_ptr<U> &object)
    {
        return std::dynamic_pointer_cast<T>(object);
    }

    // The marker for the style ("circle-outline", "circle-filled",
    // "square-filled", "square-outline") at the position (scene units), with
    // its fade duration and colour; `expiryTest`, when given, receives a test
    // that answers true once the marker's fade is over. Null (and a log line)
    // when the style's picture cannot be found.
    static osg::ref_ptr<osg::MatrixTransform> createMouseAnimationNode(const QString &style, const QPointF &position,
                                                                       double animationSeconds, const QColor &color,
                                                                       std::function<bool()> *expiryTest = nullptr);

    // Tells every marker under the root that the button came up.
    static void notifyExistingAnimationsOfMouseUp(osg::Node *root);
    // Moves the newest marker under the root to the position (a drag).
    static void updateMouseAnimationPosition(const QPointF &position, osg::Node *root);

    // --- The label near the pointer (the "mouseClickLabel" segment) ----------
    // Modifier symbols in the usual order: Control, Option, Shift, Command.
    static QString modifierFlagsText(quint64 flags);
    // The key as the label names it: its glyph for keys that type nothing
    // printable, else its character (letters upper case).
    static QString keyText(const plat::InputEvent &event);
    // "<modifiers> <Left|Right|Middle click> (<count>)" as the options ask;
    // the count only for several clicks or without names.
    static QString labelTextForClick(const plat::InputEvent &event, const MouseLabelOptions &options);
    // "<modifiers><key>"; Shift alone with a key whose shifted character is
    // not a letter shows that character without the Shift symbol; Escape
    // and Space show their visible symbols.
    static QString labelTextForKeypress(const plat::InputEvent &event);
    // Sets the label's text and fits its size (10 points of padding, never
    // too thin); an empty text, or no label segment, changes nothing.
    // Answers whether the label changed.
    static bool updateMouseLabelSegmentWithText(const QString &text, GroupSegment &project);
    // Puts the label centred under the 64-unit click marker at the point
    // (scene units), 10 units below it.
    static void updateMouseLabelSegmentPosition(const QPointF &point, GroupSegment &project);

    // The point relative to the frame's origin.
    static QPointF convertPointFromGlobalToScreenFrame(const QPointF &point, const QRectF &screenFrameInPoints);
};
