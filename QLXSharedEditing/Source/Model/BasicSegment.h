#pragma once
// The segment base: one item of an edited recording, occupying a stretch of
// its owning group's timeline (the target range) and, in most kinds, drawing
// something on the canvas. Every segment kind, groups and the project derive
// from it.
//
// Identity: a uid (a 36-character upper-case UUID), a display name and a track
// number (zOrder; a larger number is a higher track). Almost all state lives
// in the property bag, a dictionary from key to value that is what archives,
// copies and comparisons work on; the typed accessors below store each kind of
// value in one fixed form.
//
// Making a segment: segmentWithTimeRange<T>(range) makes an instance of T and
// runs initWithTimeRange(), which may throw plat::Exception ("BasicSegment"
// for an invalid or negative range, "BadTTR" when the range is refused).
// Decoding makes a plain instance and fills it from the archive.
//
// Time model: the target range is stored in the bag under
// "kTargetTimeRangeKey" and changed only through setTargetTimeRange(), which
// every setter and move calls virtually, so a kind that overrides it governs
// them all (a group's batched edit of many members stores the ranges of the
// kinds that do not, see setsTargetRangePlainly()). The source range (what the segment plays of its media) is
// unbounded in the base: start -infinity, duration +infinity. Speed is source
// duration over target duration.
//
// Owned by: the thread that edits the project (the main thread in the
// application). The property bag is guarded by the segment's own recursive
// lock (m_bagLock): every typed accessor takes it, so the scene and encoder
// threads may read values while the editor writes; a getter hands out the
// stored object itself (vectors, sizes), whose later changes are not under
// the lock. Change announcements are made on the calling thread, outside the
// bag lock. Lock order: modelLock() before a segment's bag lock; the bag lock
// is never held while announcing, queueing a redraw or calling the group.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/Segment.h"

#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class GroupSegment;
class Project;
class QLXVector3;
class ZephroSize;
class ZephroRect;
class Serializer;
class BasicEffect;
class SimpleEffectRamp;
class SegmentDragState;
class SegmentFrameView;
class KeyframeContainer;
class Keyframe;
class SegmentCollection;
class SegmentMarker;
class SegmentColor;
class PropertyAnimationProxy;
class ColourSpace;

class QLXSHAREDEDITING_EXPORT BasicSegment : public Segment,
                                             public plat::Observable,
                                             public plat::Coding,
                                             public std::enable_shared_from_this<BasicSegment>
{
public:
    static const QString kClassName; // "BasicSegment"
    // Exception names.
    static const QString kBasicSegmentException; // "BasicSegment"
    static const QString kBadTTRException; // "BadTTR"
    // The label of every segment's serial queue.
    static const QString kSerializerQueueName; // "com.qlx.v3.basic.segment"

    // A plain segment, as decoding makes it: uid, serializer, empty bag
    // (commonInit); initWithTimeRange() makes it a new segment.
    BasicSegment();
    ~BasicSegment() override;
    BasicSegment(const BasicSegment &) = delete;
    BasicSegment &operator=(const BasicSegment &) = delete;

    // --- Making segments ----------------------------------------------------
    // A new T (BasicSegment or a kind of it) with that target range. Throws
    // as initWithTimeRange().
    template <class T = BasicSegment> static std::shared_ptr<T> segmentWithTimeRange(const plat::MediaTimeRange &range)
    {
        auto segment = std::make_shared<T>();
        segment->initWithTimeRange(range);
        return segment;
    }
    // A new T with the zero range at time 0.
    template <class T = BasicSegment> static std::shared_ptr<T> segment()
    {
        return segmentWithTimeRange<T>(plat::MediaTimeRange::zero());
    }

    // The designated initialiser of a new segment: names it "<unassigned>",
    // puts it on track 0, sets the target range and applies the new-segment
    // values. Throws plat::Exception "BasicSegment" ("Invalid timeMap",
    // "Specified target start cannot be negative") or "BadTTR" (the error's
    // description) when the range cannot be taken.
    virtual void initWithTimeRange(const plat::MediaTimeRange &range);

    // Seconds a new segment of this kind lasts (4.0 for the base).
    static double defaultDurationForNewSegment();

    // --- Type registry --------------------------------------------------------
    // The archive class name of this object's class ("BasicSegment" for the
    // base); a kind registers itself with the archive class registry under
    // its name and superclass, which is what these queries read.
    QString segmentClassName() const;
    // This class and its superclasses, most derived first.
    QStringList segmentClassHierarchy() const;
    // True when this segment is an instance of other's class or of a kind of it.
    virtual bool isSameKindOfSegmentAs(const BasicSegment &other) const;
    // A kind of segment the timeline offers tracks for; an empty name is ignored.
    static void registerSegmentType(const QString &className);
    // The registered kinds (a copy).
    static QSet<QString> allSegmentTypes();
    // The object when it is a BasicSegment (any kind), else null.
    static std::shared_ptr<BasicSegment> asBasicSegment(const std::shared_ptr<plat::Coding> &object);

    // --- Settings of the editors for new segments ------------------------------
    // The tables registered at start-up in the user defaults under the domains
    // "shape", "text", "media" and "mouse" (colours and the font archived).
    static QVariantMap baseDefaults();
    static QVariantMap textDefaults();
    static QVariantMap mediaDefaults();
    static QVariantMap mouseDefaults();
    // Registers the four domains with the standard user defaults (done once
    // when the library loads; calling it again changes nothing).
    static void registerEditorDefaults();
    // The settings domain of this kind: "shape" for the base and kinds that do
    // not say otherwise.
    virtual QString keyToUseToGetDefaults() const;
    // The user's setting of key in this kind's domain, unarchived when it is
    // archived data; an invalid QVariant (and an error log line) when missing.
    QVariant getDefaultSettingForKey(const QString &key) const;
    static QVariant getDefaultSettingForKey(const QString &key, const QString &domain);

    // --- New-segment values ----------------------------------------------------
    // The values a new segment gets, by key (a new map on every call); kinds
    // add to their base's map.
    virtual QVariantMap projectIndependentDefaults();
    // Applies projectIndependentDefaults() through the setters.
    virtual void setProjectIndependentDefaults();
    // Applies one entry of projectIndependentDefaults(); a key without an entry does nothing.
    void setDefaultForKey(const QString &key);
    // Applies values that depend on the project (canvas sizes); called whenever
    // the owning group changes. Nothing in the base.
    virtual void setProjectDependentDefaults();
    // Lets go of observers and resources when the owner discards the segment.
    virtual void cleanUp();

    // --- Identity ----------------------------------------------------------------
    QString uid() const override;
    void setUid(const QString &uid);
    // The last three characters of the uid; "<n/a>" without one (a shorter uid
    // is given whole).
    QString readableUID() const;
    static QString generateUuidString();
    QString name() const override;
    void setName(const QString &name);
    // False exactly when the name is "<unassigned>".
    bool hasName() const;

    std::shared_ptr<GroupSegment> owningGroup() const override;
    // Stores the group (weakly) and, when it changed, applies the
    // project-dependent defaults.
    virtual void setOwningGroup(const std::weak_ptr<GroupSegment> &group);

    // The group that hears this segment's changes of the paths a group
    // follows on its members (see GroupSegment::listenToSegment); one at a
    // time, held weakly.
    void setListeningGroup(const std::weak_ptr<GroupSegment> &group);
    // Ends that group's listening; another group's stays.
    void stopListeningGroup(const GroupSegment *group);
    // Tells the listening group of a change of one of those paths, by its
    // path from this segment (the drag state reports its snapped start so).
    void tellListeningGroup(const QString &keyPath, bool prior);

    // The colour space of the segment's pictures; the generic RGB space
    // (sRGB profile) until a kind sets another. Archived as its ICC profile.
    std::shared_ptr<const ColourSpace> colorSpace() const;
    void setColorSpace(const std::shared_ptr<const ColourSpace> &space);

    // --- Flags (kinds override) ---------------------------------------------------
    bool hasVisualRepresentation() const override;
    bool containsVideo() const override;
    bool containsAudio() const override;
    virtual bool canBeFlipped() const;
    virtual bool isInvisibleInTrackView() const;
    virtual bool isSpecial() const;
    virtual bool isIgnoredForZOrderOverlap() const;
    virtual bool isNeverCutOrSplit() const;
    virtual bool isExtendedInFreezeFrame() const;
    virtual bool shouldRegisterUndoForVisualState() const;
    virtual bool allowsRescalling() const;
    virtual bool allowsTranslation() const;
    virtual bool showsTranslation() const;
    virtual bool allowsRotation() const;
    virtual bool isUsingSameVideoTrack(const BasicSegment &other) const;

    // --- Selection, lock, visibility -------------------------------------------
    bool selected() const override;
    // Stores the flag; a change sets or clears selectionDate.
    void setSelected(bool selected);
    // Selects this segment (and its collection's members) and announces "selected".
    void select();
    void unselect();
    QDateTime selectionDate() const;
    bool locked() const override;
    // Stores the flag and locks or unlocks the scale, translation and rotation vectors.
    void setLocked(bool locked);
    bool visible() const override;
    void setVisible(bool visible);
    bool selectable() const;
    void setSelectable(bool selectable);
    // The timeline colour kept in the bag ("color"); a locked segment
    // answers the colour's locked variant. New segments take their kind's.
    std::shared_ptr<SegmentColor> color() const;
    void setColor(const std::shared_ptr<SegmentColor> &color);
    bool objectIsBeingCreated() const;
    void setObjectIsBeingCreated(bool creating);
    bool segmentIsBeingResized() const;
    void setSegmentIsBeingResized(bool resizing);
    bool segmentIsBeingDragged() const;
    // A change first resets the drag state, then stores the flag.
    void setSegmentIsBeingDragged(bool dragged);

    // --- Track number ---------------------------------------------------------------
    int zOrder() const override;
    // Takes track z when the owning group finds no overlap on it (ignoring
    // the given segments); false with the group's error otherwise.
    bool setZOrder(int z, plat::ErrorPtr *error = nullptr);
    bool setZOrder(int z, const std::set<std::shared_ptr<BasicSegment>> &ignoring, plat::ErrorPtr *error = nullptr);
    // Stores z; a change tells the group's observers and queues a redraw (z-order modified).
    void setZOrderWithNoValidation(int z);
    void setZOrderWithoutNotification(int z);
    void addToZOrderWithoutNotification(int delta);

    // --- Sizes ------------------------------------------------------------------------
    // The bag's size; when none is stored, defaultSizeForSegment() is stored and answered.
    std::shared_ptr<ZephroSize> size();
    void setSize(const std::shared_ptr<ZephroSize> &size);
    virtual std::shared_ptr<ZephroSize> defaultSizeForSegment();
    virtual QSizeF naturalSize() const;
    // A copy of size() scaled by scale's x (width) and z (height); null without a size.
    std::shared_ptr<ZephroSize> scaledSize();
    // The scaled size centred on the translation.
    std::shared_ptr<ZephroRect> estimatedScaledRect();
    QString naturalSizeString();
    QString textureSizeString();
    QString scaledSizeString();
    QString translationString() const;

    // --- Visual properties (stored in the bag) -----------------------------------------
    // Opacity 0-1; a segment without a stored value reads (and stores) 1.
    float opacity();
    void setOpacity(float opacity);
    // The vectors are the stored objects themselves. While the segment is
    // locked the setters change nothing.
    std::shared_ptr<QLXVector3> translation() const;
    void setTranslation(const std::shared_ptr<QLXVector3> &translation);
    std::shared_ptr<QLXVector3> scale() const;
    void setScale(const std::shared_ptr<QLXVector3> &scale);
    std::shared_ptr<QLXVector3> draggerRotation() const;
    void setDraggerRotation(const std::shared_ptr<QLXVector3> &rotation);
    // The scale's uniform value in x and z (1 without a scale).
    double uniformScale() const;
    void setUniformScale(double scale);
    int borderWidth() const;
    void setBorderWidth(int width);
    int borderRadius() const;
    void setBorderRadius(int radius);
    QColor borderColour() const;
    void setBorderColour(const QColor &colour);
    float shadowRadius() const;
    void setShadowRadius(float radius);
    QColor shadowColour() const;
    void setShadowColour(const QColor &colour);
    QSizeF shadowOffset() const;
    void setShadowOffset(QSizeF offset);
    bool reflectionEnabled() const;
    void setReflectionEnabled(bool enabled);
    float reflectionAmount() const;
    void setReflectionAmount(float amount);
    bool flipHorizontally() const;
    void setFlipHorizontally(bool flip);
    bool flipVertically() const;
    void setFlipVertically(bool flip);

    // A short text naming the class, the readable uid and the name, for logs and messages.
    virtual QString description() const;
    // 1 - (1 - uniformScale / 15)^3: the inspector's scale slider.
    double nonLinearUniformScale() const;
    void setNonLinearUniformScale(double value);
    static int uniformScaleMultiplier() { return 15; }
    // The border width and radius, at most half the shorter side of the size in pixels.
    int borderWidthLimited();
    int borderRadiusLimited();
    QVariant shadowOffsetValue() const;
    void setShadowOffsetValue(const QVariant &value);
    float shadowOffsetX() const;
    void setShadowOffsetX(float x);
    float shadowOffsetY() const;
    void setShadowOffsetY(float y);
    // Sets both flips, registering one undo step of the old values with the project.
    void resetFlipHorizontally(bool horizontally, bool vertically);
    void resetFlipHorizontallyAndVertically();
    // The last visual change: {"kVisualChangeReason": reason}.
    QVariantMap visualChange() const;
    void setVisualChanged(quint32 reason);

    // --- What a change means (kinds extend these lists) ---------------------------------
    virtual QStringList observablePropertiesIndicatingShadowNeedsRedraw() const;
    virtual QStringList observablePropertiesIndicatingNeedsRedraw() const;
    // The needs-redraw list followed by the keys the scene and group watch.
    virtual QStringList observablePropertiesAffectingVisualization() const;
    virtual QStringList effectPropertyNames() const;
    QStringList propertiesToNotifyOfChangeDuringDeepCopy() const;
    // The visual undo state: "draggerRotation", "scale", "translation".
    virtual QStringList namesOfKeysForOSGUndo() const;
    // Copies of the values of namesOfKeysForOSGUndo().
    QVariantMap valuesForVisualUndoState() const;
    // Copies of the values of the key paths (a final ".x", ".y" or ".z" dropped).
    QVariantMap importantValuesForKeys(const QStringList &keyPaths) const;
    void restoreImportantValues(const QVariantMap &values);
    // The proxy that answers this segment's keyframed properties at the
    // project's current animation time (its timeline state's playhead);
    // null outside a project. Made on first use, it follows a replaced state.
    std::shared_ptr<PropertyAnimationProxy> animator();

    // Starts (stops) re-announcing changes inside the three vectors as
    // changes of "draggerRotation", "scale" and "translation".
    void setDependentKeyObservers();
    void removeDependentKeyObservers();

    // --- The property bag ---------------------------------------------------------------
    void setProperty(const QString &key, int value);
    void setProperty(const QString &key, bool value);
    void setProperty(const QString &key, float value);
    void setProperty(const QString &key, double value);
    void setProperty(const QString &key, const std::shared_ptr<QLXVector3> &value);
    void setProperty(const QString &key, const plat::MediaTime &value);
    void setProperty(const QString &key, const plat::MediaTimeRange &value);
    void setProperty(const QString &key, const QRectF &value);
    void setProperty(const QString &key, const QSizeF &value);
    // Stored as keyed-archive data of the colour (an invalid colour removes the key).
    void setProperty(const QString &key, const QColor &value);
    // Null data removes the key.
    void setDataProperty(const QString &key, const QByteArray &data);
    // An invalid QVariant removes the key.
    void setObjectProperty(const QString &key, const QVariant &object);

    // Missing keys read 0, false, null, invalid times, empty geometry, an
    // invalid colour.
    int getIntProperty(const QString &key) const;
    bool getBoolProperty(const QString &key) const;
    float getFloatProperty(const QString &key) const;
    double getDoubleProperty(const QString &key) const;
    std::shared_ptr<QLXVector3> getVectorProperty(const QString &key) const;
    plat::MediaTime getTimeProperty(const QString &key) const;
    plat::MediaTimeRange getTimeRangeProperty(const QString &key) const;
    QRectF getRectProperty(const QString &key) const;
    QSizeF getSizeProperty(const QString &key) const;
    QColor getColourProperty(const QString &key) const;
    QByteArray getDataProperty(const QString &key) const;
    QVariant getObjectProperty(const QString &key) const;
    bool hasProperty(const QString &key) const;
    // A copy of the whole bag, taken under the bag lock.
    QVariantMap copyOfProperties() const;

    // --- Time model: the target range -------------------------------------------------
    plat::MediaTimeRange targetTimeRange() const override;
    plat::MediaTime start() const;
    plat::MediaTime targetTimeRangeStart() const;
    virtual plat::MediaTime latestStartTimeOfAnyTrack() const;
    plat::MediaTime duration() const;
    plat::MediaTime targetTimeRangeEnd() const;
    virtual plat::MediaTime earliestEndTimeOfAnyTrack() const;
    float durationInSeconds() const;
    // The smaller of 15 s and durationInSeconds() (15 for NaN).
    float durationInSecondsForProperties() const;

    // The one place the target range is stored: refuses an invalid range
    // (code 0), announces "targetTimeRange" (and "targetTimeRangeStart" when
    // the start moves), queues an audio redraw for segments with audio and
    // lets the group re-measure its duration. A kind that overrides it
    // answers false from setsTargetRangePlainly() (a group's batched edit
    // stores the ranges of the others itself, as this would).
    bool setTargetTimeRange(const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr) override;
    // Moves the start, keeping the end; refused at or after the end.
    virtual bool setTargetStart(const plat::MediaTime &start, plat::ErrorPtr *error = nullptr);
    // Keeps the start; refuses an invalid, zero or negative duration (code 5).
    virtual bool setTargetDuration(const plat::MediaTime &duration, plat::ErrorPtr *error = nullptr);
    // The base ignores the source range.
    virtual bool setTargetRange(const plat::MediaTimeRange &target, const plat::MediaTimeRange &source,
                                plat::ErrorPtr *error = nullptr);
    bool moveTargetOffsetBy(const plat::MediaTime &offset, bool forward, plat::ErrorPtr *error = nullptr);
    bool moveSegmentTargetTo(const plat::MediaTime &start, plat::ErrorPtr *error = nullptr);

    // --- A group's batched range edit (see GroupSegment::MassEditMoves) ----------------
    // Whether setTargetTimeRange() and targetTimeRange() are this base's: a
    // kind that overrides either answers false (or false while its own
    // additions apply), and a group's batched edit sets its range as ever.
    virtual bool setsTargetRangePlainly() const;
    // What a batched step did: nothing read or changed (the segment is to
    // change as ever), nothing to change, or the range stored.
    enum class MassEditStep { AsEver, Unchanged, Stored };
    // In a mass edit of `group` on this thread (the caller's), with `group`
    // listening to this segment: a segment that sets its range plainly, and
    // whose observers (and its drag state's) ask no value before the change,
    // takes its new range under one lock, with no announcement and no word
    // to the group (the caller notes it for the edit's end, as
    // setTargetTimeRange() would have); its observers are told at the end
    // of the edit's batch, as the announcements would have told them.
    // The shift moves the start by `offset` (back unless `forward`) when it
    // is at or after `from`; `before` and `uid` then get the range and uid
    // the segment had. The store sets `range`.
    MassEditStep shiftTargetInMassEdit(const std::shared_ptr<const GroupSegment> &group, const plat::MediaTime &from,
                                       const plat::MediaTime &offset, bool forward, plat::MediaTimeRange &before,
                                       QString &uid);
    MassEditStep storeTargetInMassEdit(const std::shared_ptr<const GroupSegment> &group,
                                       const plat::MediaTimeRange &range);
    // Asks the processor to fetch the fields a batched step reads, for a
    // loop over thousands of members to call a few members ahead of the
    // step (with Observable::prefetchForChange() a little later, once this
    // has arrived): each member is otherwise a wait on memory.
    void prefetchForMassEdit() const;

    // --- Time model: source range, checks, conversions -------------------------------
    plat::MediaTimeRange sourceTimeRange() const override;
    virtual plat::MediaTimeRange validSourceTimeRangeOfSegment() const;
    virtual plat::MediaTimeRange validTargetTimeRangeOfSegment() const;
    bool checkTimeIsNotLessThanOrEqualZero(const plat::MediaTime &time, plat::ErrorPtr *error = nullptr) const;
    bool checkTimeIsValidWithinAllowableSourceTimeRange(const plat::MediaTime &time,
                                                        plat::ErrorPtr *error = nullptr) const;
    bool checkTimeIsValidWithinTargetTimeRange(const plat::MediaTime &time) const;

    plat::MediaTime convertTimeFromSourceToTarget(const plat::MediaTime &time) const;
    plat::MediaTime convertTimeFromTargetToSource(const plat::MediaTime &time) const;
    plat::MediaTimeRange convertTimeRangeFromSourceToTarget(const plat::MediaTimeRange &range) const;
    plat::MediaTimeRange convertTimeRangeFromTargetToSource(const plat::MediaTimeRange &range) const;
    plat::MediaTime convertDurationFromSourceToTarget(const plat::MediaTime &duration) const;
    virtual plat::MediaTimeRange convertTimeRangeToRealtime(const plat::MediaTimeRange &range) const;

    static plat::MediaTime clampTime(const plat::MediaTime &time, const plat::MediaTimeRange &range);
    plat::MediaTime constrainSourceTimeToSegment(const plat::MediaTime &time) const;
    plat::MediaTime constrainTargetTimeToSegment(const plat::MediaTime &time) const;

    // --- Transitions --------------------------------------------------------------------
    // The transitions are segments (TransitionSegment) joining this segment to
    // a neighbour; held strongly.
    std::shared_ptr<BasicSegment> inTransition() const;
    std::shared_ptr<BasicSegment> outTransition() const;
    void setInTransition(const std::shared_ptr<BasicSegment> &transition);
    void setOutTransition(const std::shared_ptr<BasicSegment> &transition);
    bool hasAnyTransitions() const;
    plat::MediaTimeRange targetTimeRangeIncludingTransitions() const;
    plat::MediaTimeRange targetTimeRangeWithNoTransitions() const;
    plat::MediaTimeRange sourceTimeRangeIncludingTransitions() const;

    // --- Effects -------------------------------------------------------------------------
    // The effects by name. Reading an effect by name makes this segment its
    // owner and regenerates the opacity and pan/zoom keyframes from the ramp
    // over the segment's snapped range (published whole, so readers on the
    // scene and encoder threads never see a half-built list).
    std::vector<std::shared_ptr<BasicEffect>> effects() const;
    std::shared_ptr<BasicEffect> effectHavingName(const QString &name) const;
    std::shared_ptr<BasicEffect> opacityEffect() const;
    void setOpacityEffect(const std::shared_ptr<BasicEffect> &effect);
    void automaticallyRecreateKeyframesIfRequired(BasicEffect &effect) const;
    // A new effect of class T (a BasicEffect kind) under name; null with
    // error code 13 when the name is taken.
    template <class T = BasicEffect>
    std::shared_ptr<T> addNewEffectWithName(const QString &name, const QString &effectType,
                                            const std::shared_ptr<Keyframe> &defaultValue,
                                            plat::ErrorPtr *error = nullptr)
    {
        return std::dynamic_pointer_cast<T>(addNewEffect(
            name, effectType, defaultValue, error,
            [](const QString &n, const QString &t, const auto &owner, const auto &dv) {
                return std::static_pointer_cast<BasicEffect>(BasicEffect::effectWithName<T>(n, t, owner, dv));
            }));
    }
    std::shared_ptr<BasicEffect> addNewEffectWithName(const QString &name, const QString &effectType,
                                                      plat::ErrorPtr *error = nullptr);
    // An existing effect takes the given one's values (observers keep their
    // object); a new name stores the given effect. Announces "effects".
    bool replaceEffect(const QString &name, const std::shared_ptr<BasicEffect> &effect);
    // The effect of that name, made (as T) when missing. Throws "CantAddEffect"
    // when it cannot be added.
    template <class T = BasicEffect>
    std::shared_ptr<BasicEffect> getOrCreateEffectNamed(const QString &name, const QString &effectType,
                                                        const std::shared_ptr<Keyframe> &defaultValue)
    {
        if (auto existing = existingEffectExpecting(name, [](const BasicEffect &e) {
                if constexpr (std::is_same_v<T, BasicEffect>)
                    return true;
                else
                    return dynamic_cast<const T *>(&e) != nullptr;
            }))
            return existing;
        plat::ErrorPtr error;
        auto made = addNewEffectWithName<T>(name, effectType, defaultValue, &error);
        if (!made)
            throwCantAddEffect(name, error);
        return made;
    }
    bool removeEffectWithName(const QString &name);
    double opacityEffectInDuration() const;
    // Fade-in, limited to the segment's duration; the fade-out shrinks only as
    // far as needed.
    void setOpacityEffectInDuration(double seconds);
    double opacityEffectOutDuration() const;
    void setOpacityEffectOutDuration(double seconds);
    // Fills the animation property with the opacity keyframes in real time
    // (empty without a valid range or an owning group).
    void setupOpacityAnimation(KeyframeContainer &property) const;
    // [start, start + in, end - out, end] in seconds over the snapped range.
    std::vector<double> computeFourPointRampInTargetTime(double in, double out) const;
    // A ramp or effect of this segment changed: announces "opacityEffect" or
    // "volumeEffect" on the main queue.
    void effectsPropertiesChanged(const SimpleEffectRamp *ramp);
    void effectsPropertiesChanged(const BasicEffect *effect);

    // The timeline's drag bookkeeping of this segment (made on first use).
    std::shared_ptr<SegmentDragState> dragState() const;
    // The drag state when it was made already, else null.
    std::shared_ptr<SegmentDragState> dragStateIfMade() const;
    // What the scene reads of this segment for a frame (SegmentFrameView.h).
    // While nothing changed it is the view made before (its pointer copied
    // under a leaf mutex); the first read after a change makes a new one
    // through the accessors above (and their locks) and publishes it for the
    // reads after it. A scene reading many segments keeps a
    // SegmentFrameViewSet, which touches no segment while nothing changed.
    std::shared_ptr<const SegmentFrameView> frameView() const;
    // A time of the owning group's timeline in the time of the outermost group.
    plat::MediaTime convertTargetTimeToRealtime(const plat::MediaTime &time) const;

    // --- Collections, connected segments, project, markers ---------------------------------
    std::shared_ptr<SegmentCollection> collection() const;
    void setCollection(const std::shared_ptr<SegmentCollection> &collection);
    // Joins another collection, dissolving the current one for all its members.
    void setUsingCollection(const std::shared_ptr<SegmentCollection> &collection);
    // Leaves the collection and queues a "changed collection" redraw.
    void removeSegmentFromCollection();
    // The segments plus every member of their collections (one level).
    static std::set<std::shared_ptr<BasicSegment>> addSegmentCollectionsForSegments(
        const std::set<std::shared_ptr<BasicSegment>> &segments);
    // Every segment reachable through collections and transitions (the
    // transitions themselves left out), this one included.
    std::set<std::shared_ptr<BasicSegment>> connectedAndCollectedSegments() const;
    std::set<std::shared_ptr<BasicSegment>> connectedAndCollectedSegmentsExcluding(
        const std::set<std::shared_ptr<BasicSegment>> &excluded) const;
    // The segments that need scene items for this one (the base: itself).
    virtual std::vector<std::shared_ptr<BasicSegment>> segmentsAndDependents() const;
    // For transitions: the segments joined, and whether the transition lies
    // inside one segment (then it is not followed by the connected walk).
    virtual std::shared_ptr<BasicSegment> transitionFromSegment() const;
    virtual std::shared_ptr<BasicSegment> transitionToSegment() const;
    virtual bool isContainedInSegment() const;
    // The project at the top of the owning groups; null outside a project.
    std::shared_ptr<Project> project() const;
    static std::shared_ptr<Project> findProjectFrom(const std::shared_ptr<GroupSegment> &group);

    // The markers: the bag's live array of SegmentMarker objects.
    QVariantList markers() const;
    void setMarkers(const QVariantList &markers);
    std::shared_ptr<SegmentMarker> addSegmentMarkerAtTargetTime(const plat::MediaTime &time,
                                                                plat::ErrorPtr *error = nullptr);
    void removeSegmentMarker(const std::shared_ptr<SegmentMarker> &marker);
    void clearAllSegmentMarkers();
    void replaceSegmentMarkers(const std::vector<std::shared_ptr<SegmentMarker>> &markers);
    bool hasSelectedSegmentMarker() const;
    // Each marker's time in project time, in array order.
    std::vector<plat::MediaTime> segmentMarkersAsCMTimeValues() const;

    // --- Archiving ------------------------------------------------------------------------
    // Writes "kSegmentUIDKey", "kNameKey", "kZOrderKey", "effects",
    // "kTargetTimeRangeKey", "kPropertiesKey" and, when set, "inTransition"
    // and "outTransition" (and "collection", see SegmentCollection).
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    // Reads that record. The bag accepts only the object classes segments
    // store in it (bagValueClasses()); any other class refuses the archive.
    // Throws "BadTTR" when a stored range is refused by the time model.
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    // Runs upgradeObjectPropertiesAfterInitWithCoder() once the whole object
    // (the kind's own keys included) is decoded.
    plat::CodingPtr awakeAfterDecoding(plat::KeyedUnarchiver &coder) override;
    // Brings an old archive's values up to date (base: selectable when unset).
    virtual void upgradeObjectPropertiesAfterInitWithCoder();
    // The object classes a bag may hold in an archive; kinds that store
    // other objects in the bag register their classes once.
    static QStringList bagValueClasses();
    static void registerBagValueClass(const QString &className);

    // --- Copies ------------------------------------------------------------------------------
    // A full copy of the same class keeping the uid; null when the copy fails
    // (the failure is logged).
    virtual std::shared_ptr<BasicSegment> copySegment() const;
    // The same copy for kinds whose whole state is the base's: it takes the
    // source's values at once, without first taking the values of a new
    // segment that the source's then replace. Null as copySegment().
    std::shared_ptr<BasicSegment> copySegmentOfBaseState() const;
    bool deepCopyAllPropertiesFromSegmentIncludingUID(const BasicSegment &source, plat::ErrorPtr *error = nullptr);
    void deepCopyWritablePropertiesFromSegment(const BasicSegment &source, const QSet<QString> &excluding = {});
    // Copies of the values (vectors, sizes, effects and positions copied).
    static QVariantMap deepCopyDictionary(const QVariantMap &dictionary);
    static QVariant deepCopyValue(const QVariant &value);
    bool smartCopyTargetTimeRange(const BasicSegment *source, const QStringList &paths,
                                  plat::ErrorPtr *error = nullptr);
    // The bag, the effects and the track of source; the paths ("targetTimeRange",
    // "targetTimeRange.start", "targetTimeRange.duration") choose what of its range
    // is taken (all of it without paths).
    bool copySegmentPropertiesFrom(const BasicSegment &source, const std::optional<QStringList> &onlyKeyPaths,
                                   plat::ErrorPtr *error = nullptr);
    void copySegmentPropertiesFrom(const BasicSegment &source);
    static QSet<QString> propertiesToExcludeWhenSplitting();
    void copySegmentPropertiesForSplitIntoPartsFrom(const BasicSegment &source);
    bool copySegmentPropertiesForFreezeFrameFrom(const BasicSegment *source, const plat::MediaTimeRange &range,
                                                 plat::ErrorPtr *error = nullptr);
    // Counts the changes of what a copy takes (the bag and the objects in
    // it, the uid, the name, the effects, the colour space, the transitions):
    // while it stays the same, a copy made earlier still equals the segment.
    quint64 contentRevision() const;
    // The copy the group's last undo snapshot took of this segment, with the
    // revisions of the segment and of the copy when it was made. Later
    // snapshots hold the same copy while neither changed.
    struct SnapshotCopy
    {
        std::shared_ptr<BasicSegment> copy;
        quint64 revision = 0;
        quint64 copyRevision = 0;
        // rangeRevision() then, read after revision.
        quint64 rangeRevision = 0;
    };
    SnapshotCopy lastSnapshotCopy() const;
    void setLastSnapshotCopy(SnapshotCopy copy);
    // unchangedSnapshotCopy(), else snapshotCopyChangedOnlyInRange(), and the
    // target range, read together.
    struct SnapshotCopyState
    {
        std::shared_ptr<BasicSegment> unchanged;
        std::shared_ptr<BasicSegment> movedFrom;
        plat::MediaTimeRange range;
    };
    SnapshotCopyState snapshotCopyState() const;
    // Makes `copy` the last snapshot copy, as equal to this segment now,
    // when this segment's range is `range`; nothing otherwise.
    void adoptSnapshotCopyIfRangeIs(const std::shared_ptr<BasicSegment> &copy, const plat::MediaTimeRange &range);
    // That copy while neither it nor this segment changed since it was made
    // and this segment is joined to no transition; null otherwise.
    std::shared_ptr<BasicSegment> unchangedSnapshotCopy() const;
    // Counts the stores of the target range alone; each also counts in
    // contentRevision().
    quint64 rangeRevision() const;
    // That copy while every change of this segment since it was made stored
    // its target range and nothing else (none at all included), the copy did
    // not change and this segment is joined to no transition; null otherwise.
    // The segment then equals the copy with its own target range.
    std::shared_ptr<BasicSegment> snapshotCopyChangedOnlyInRange() const;
    // How many undo snapshots were given this object as their copy (never
    // counted down): a copy more than one holds is never itself made a member.
    int snapshotHolders() const;
    void noteHeldBySnapshot();
    // Segments that leave the group with this one (base: its transitions).
    virtual std::vector<std::shared_ptr<BasicSegment>> segmentsToBeRemovedUponRemoval() const;
    // Fixes up references after a paste into a group (nothing in the base).
    virtual void doAnythingImportantAfterPaste();

    // --- Split and overlap repair -------------------------------------------------------------
    // A copy with a new uid restricted to the part of the range inside the
    // segment; null (no error) when the range misses the segment.
    virtual std::shared_ptr<BasicSegment> createDeepCopyWithRange(const plat::MediaTimeRange &range,
                                                                  plat::ErrorPtr *error = nullptr) const;
    // Trims the target range into the range through the kind's own setters;
    // false with the setter's error when one refuses.
    virtual bool clampTargetTimeRangeTo(const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr);
    // Cuts the segment at t: it keeps the part before t and a new segment (a
    // copy with a new uid, moved later by the spacing) takes the rest, every
    // effect ramp divided at t. Null when nothing was cut (locked, outside,
    // at the end; at the start the segment only moves by the spacing). A
    // failure changes nothing and fills *error.
    virtual std::shared_ptr<BasicSegment> splitAtTargetTime(const plat::MediaTime &time, const plat::MediaTime &spacing,
                                                            plat::ErrorPtr *error = nullptr);
    // Trims the right piece against the left one and against a segment on
    // its track it overlaps by less than 2 ms.
    void verifyAndFixOverlaps(BasicSegment &leftCopy, BasicSegment &rightSegment);
    // Flattens the opacity ramp at the given opacity.
    virtual void adjustSourceSegment(BasicSegment &left, BasicSegment &right, double opacityAtTimeOfSplit);

    // --- Identity, change hash, comparison, texts ----------------------------------------------
    // The hash of the uid; equal segments are segments of one kind with one uid.
    std::size_t hash() const;
    bool isEqual(const BasicSegment *other) const;
    // Changes whenever the bag, the effects, the uid, the collection, the name
    // or either range changes (exact values folded, so every move or trim counts).
    virtual quint64 complexHash() const;
    QString shortDescription() const;
    QString longDescription() const { return description(); }
    QString statsSummary() const;
    QString statsWindowDescription() const;
    static QSet<QString> propertiesAffectingDeepCompare();
    // Same bag values for the compared keys and equal ranges; every difference is logged.
    virtual bool deepCompareSegmentPropertiesWith(const BasicSegment &other) const;

    // --- Clipboard ---------------------------------------------------------------------------
    static const QString kPasteboardTypeArrayOfSegments; // "com.quillobrantex.arrayOfSegments"
    static QStringList readableTypesForPasteboard();
    QStringList writableTypesForPasteboard() const;
    // The keyed archive of the segment for that type; empty for any other type.
    QByteArray pasteboardPropertyListForType(const QString &type) const;
    // A segment from such an archive (the bag's allow-list applies); null and
    // *error for anything else.
    static std::shared_ptr<BasicSegment> segmentFromPasteboardPropertyList(const QByteArray &data,
                                                                           plat::ErrorPtr *error = nullptr);

protected:
    const plat::PropertyTable *propertyTable() const override;
    void announcingChange(const QString &key, bool prior) override;
    // The creation steps shared with decoding: new uid, serializer, empty bag
    // and effects, flags cleared.
    void commonInit();
    // The opacity effect a new segment gets: 1.0 throughout, 1 s fades at 1.
    std::shared_ptr<BasicEffect> newOpacityEffect();
    // Applies one new-segment value by key through the matching setter.
    virtual void applyDefaultValue(const QString &key, const QVariant &value);

    QVariant bagValue(const QString &key) const;
    void setBagValue(const QString &key, const QVariant &value);

    // The bag's lock (recursive: a whole-bag operation may call accessors).
    mutable std::recursive_mutex m_bagLock;
    std::shared_ptr<PropertyAnimationProxy> m_animatorProxy; // guarded by m_bagLock

    // This segment as a shared pointer; null while no shared_ptr owns it.
    std::shared_ptr<BasicSegment> selfPtr() const
    {
        return std::const_pointer_cast<BasicSegment>(weak_from_this().lock());
    }

    using EffectMaker = std::function<std::shared_ptr<BasicEffect>(
        const QString &, const QString &, const std::weak_ptr<BasicSegment> &, const std::shared_ptr<Keyframe> &)>;
    std::shared_ptr<BasicEffect> addNewEffect(const QString &name, const QString &effectType,
                                              const std::shared_ptr<Keyframe> &defaultValue, plat::ErrorPtr *error,
                                              const EffectMaker &make);
    std::shared_ptr<BasicEffect> existingEffectExpecting(const QString &name,
                                                         const std::function<bool(const BasicEffect &)> &isKind) const;
    [[noreturn]] static void throwCantAddEffect(const QString &name, const plat::ErrorPtr &error);
    // The effects dictionary, replaced whole (copy on write) under m_effectsLock.
    using EffectsMap = std::map<QString, std::shared_ptr<BasicEffect>>;
    std::shared_ptr<const EffectsMap> effectsMap() const;
    void setEffectsMap(std::shared_ptr<const EffectsMap> map);
    // Counts a change of what a copy takes (see contentRevision()); kinds
    // with state of their own count its changes too.
    void noteContentChanged();

private:
    void storeZOrder(int z);
    void encodeCollection(plat::KeyedArchiver &coder) const;
    void decodeCollection(plat::KeyedUnarchiver &coder);
    quint64 collectionHash() const;
    // Tells every marker that this is its segment (after decoding).
    void adoptMarkers();
    // Stores a vector under key unless the segment is locked, announcing the change.
    void setVectorUnlessLocked(const QString &key, const std::shared_ptr<QLXVector3> &vector);
    void observeVector(const QString &key);
    void stopObservingVector(const QString &key);
    // Stores the range without announcements where its observers hear it
    // at the batch's end (see the definition); false when the range must be
    // set as ever.
    bool setTargetTimeRangeInMassEdit(const plat::MediaTimeRange &range);
    // Whether the observers of this segment's range may hear its change at
    // the end of this thread's batch instead of from its announcements.
    bool rangeChangeNotableInBatch() const;
    // Whether a batched step of `group`'s mass edit may store the range
    // (see shiftTargetInMassEdit()); with m_bagLock held. `observedDrag`
    // gets the drag state when it is observed, for noteRangeChangeInBatch().
    bool storableInMassEditLocked(const std::shared_ptr<const GroupSegment> &group,
                                  std::shared_ptr<SegmentDragState> &observedDrag) const;
    // Notes a range stored in a mass edit for the batch's end, as the
    // announcements of setTargetTimeRange() would reach the observers: the
    // start (when it moved) and the range, then the drag state's snapped
    // range.
    void noteRangeChangeInBatch(bool startMoved, const std::shared_ptr<SegmentDragState> &observedDrag);
    // Stores the target range (the bag's and its hot copy) and counts the
    // change; with m_bagLock held.
    void storeTargetRangeLocked(const plat::MediaTimeRange &range);
    // The verbose line of a range stored in a mass edit.
    void logMassEditStore(const plat::MediaTimeRange &range) const;
    // Resets the timeline's drag bookkeeping (before a change of the dragging flag).
    void resetDragState();
    // Selects or unselects the members of the segment's collection.
    void selectCollectionMembers(bool selected);
    void lockVectors(bool locked);

    // Replaces the whole bag (and its hot copies); with m_bagLock held.
    void replacePropertiesLocked(const QVariantMap &bag);
    // Keeps the hot copies in step with one stored value; with m_bagLock held.
    void noteStoredLocked(const QString &key, const QVariant &value);
    // Stores one value of the bag (an invalid one removes the key); with
    // m_bagLock held.
    void storeBagValueLocked(const QString &key, const QVariant &value);

    QHash<QString, QVariant> m_properties; // guarded by m_bagLock
    // The bag as copyOfProperties() last made it, shared with its callers
    // until the bag next changes (saving reads every segment's bag whole).
    // Guarded by m_bagLock.
    mutable std::optional<QVariantMap> m_propertiesCopy;
    // The bag's target range lives outside the hash, since every move
    // changes it: whether the bag holds one, its value in m_hotTargetRange,
    // or here when it is not a range. Guarded by m_bagLock.
    bool m_bagHasTargetRange = false;
    QVariant m_bagTargetRangeOther;
    // Typed copies of the values the scene reads every frame, kept in step
    // with the bag (no map lookup or variant conversion on those reads).
    plat::MediaTimeRange m_hotTargetRange; // guarded by m_bagLock
    std::shared_ptr<QLXVector3> m_hotTranslation; // guarded by m_bagLock
    std::shared_ptr<QLXVector3> m_hotScale; // guarded by m_bagLock
    std::shared_ptr<QLXVector3> m_hotRotation; // guarded by m_bagLock
    std::optional<float> m_hotOpacity; // guarded by m_bagLock; empty while the bag has no opacity
    bool m_hotLocked = false; // guarded by m_bagLock
    // Read for every segment of a group on each pass and drag step.
    bool m_hotSelected = false; // guarded by m_bagLock
    bool m_hotBeingDragged = false; // guarded by m_bagLock
    int m_hotZOrder = 0; // guarded by m_bagLock
    QString m_uid; // guarded by m_bagLock
    QString m_name = kNoTrackName; // guarded by m_bagLock
    QDateTime m_selectionDate; // guarded by m_bagLock
    std::atomic<bool> m_segmentIsBeingResized {false};
    std::weak_ptr<GroupSegment> m_owningGroup; // guarded by m_bagLock
    std::weak_ptr<GroupSegment> m_listeningGroup; // guarded by m_bagLock
    std::shared_ptr<SegmentCollection> m_collection; // guarded by m_bagLock
    std::shared_ptr<const ColourSpace> m_colorSpace; // guarded by m_bagLock
    std::shared_ptr<BasicSegment> m_inTransition; // guarded by m_bagLock
    std::shared_ptr<BasicSegment> m_outTransition; // guarded by m_bagLock
    std::shared_ptr<Serializer> m_serializer;
    mutable std::mutex m_effectsLock;
    std::shared_ptr<const EffectsMap> m_effects; // guarded by m_effectsLock; the map itself is immutable
    // The opacity effect of the map m_hotOpacityFrom, read by the scene for
    // every segment each frame without a map search; found again once
    // m_effects is another map. Both weak: a replaced map and its effects go
    // at once, while the map's control block stays, so no later map can be
    // taken for it.
    mutable std::weak_ptr<const EffectsMap> m_hotOpacityFrom; // guarded by m_effectsLock
    mutable std::weak_ptr<BasicEffect> m_hotOpacityEffect; // guarded by m_effectsLock
    mutable std::shared_ptr<SegmentDragState> m_dragState; // made on first use; guarded by m_bagLock
    // The last frame view made. The pointer is copied or replaced under its
    // own mutex, a leaf held for nothing else (never while a view is made).
    mutable std::mutex m_frameViewLock;
    mutable std::shared_ptr<const SegmentFrameView> m_frameView; // guarded by m_frameViewLock
    std::shared_ptr<const SegmentFrameView> makeFrameView() const;
    QVariantMap m_visualChange; // guarded by m_bagLock
    // Observations of the three vectors, by property; only the editing thread
    // starts and stops them (never destroyed under a lock).
    std::map<QString, std::vector<plat::ObservationToken>> m_vectorObservers;
    std::atomic<quint64> m_contentRevision {0};
    std::atomic<quint64> m_rangeRevision {0}; // counted under m_bagLock
    std::atomic<int> m_snapshotHolders {0};
    SnapshotCopy m_lastSnapshotCopy; // guarded by m_bagLock
};
