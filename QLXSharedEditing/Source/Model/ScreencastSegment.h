#pragma once
// The multiple-track segment over a screen recording (a ScreencastAsset):
// besides the screen track and its sound it carries how the recorded input is
// drawn over the picture (pointer, click animations, key presses) and is the
// cursor drawing's data source. Key presses are shown by a key-press segment
// that shadows this one; the link is the key-press segment's uid in the bag,
// so it survives archiving and is restored when the segment joins its group.
//
// Threads: the link is guarded by m_linkMutex (a leaf lock); the cursor
// operations are read by the scene's drawing thread and change nothing.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorDataSource.h"

#include <QtGui/QColor>

class KeypressSegment;
class MetadataRecorder;
class MetadataRecorderScreenEvent;
class ScreencastAsset;

QLXSHAREDEDITING_EXPORT extern const QString kAssetShowMousePointer; // "pointerVisible"
QLXSHAREDEDITING_EXPORT extern const QString kAssetShowMouseClickAnimations; // "mouseClicksEnabled"
QLXSHAREDEDITING_EXPORT extern const QString kAssetShowKeypressAnimations; // "keypressesEnabled"
QLXSHAREDEDITING_EXPORT extern const QString kKeypressSegmentUID; // "keypressSegmentUID"

class QLXSHAREDEDITING_EXPORT ScreencastSegment : public MultipleTrackSegment, public MouseCursorDataSource
{
public:
    static const QString kClassName; // "ScreencastSegment"

    ScreencastSegment();
    ~ScreencastSegment() override;

    // A non-screencast asset raises "BadAssetType".
    void initWithAsset(const std::shared_ptr<Asset> &asset, const plat::MediaTimeRange &source,
                       const plat::MediaTimeRange &target) override;
    // A screencast segment over the same tracks and start as a multiple-track
    // segment of a screencast asset; null with *error otherwise.
    static std::shared_ptr<ScreencastSegment> segmentWithSameTracksAsMTS(
        const std::shared_ptr<MultipleTrackSegment> &segment, plat::ErrorPtr *error = nullptr);
    // This segment's bag without the keys the other's bag has; and back.
    QVariantMap propertiesDifference(const BasicSegment &other) const;
    void reapplyPreviouslyExistingProperties(const QVariantMap &properties);

    // --- The recording --------------------------------------------------------------
    std::shared_ptr<ScreencastAsset> screencastAsset() const;
    std::shared_ptr<MetadataRecorder> metadata() const;
    bool hasScreenVideoTrack() const;
    bool supportsShowHideMouseCursor() const;
    std::shared_ptr<MetadataRecorderScreenEvent> firstMetadataScreenEvent() const;

    // --- Settings (bag) ------------------------------------------------------------------
    // Always true when the recording has no cursor samples.
    bool pointerVisible() const;
    void setPointerVisible(bool visible);
    bool mouseClicksEnabled() const;
    void setMouseClicksEnabled(bool enabled);
    bool keypressesEnabled() const;
    // Creates (through the owning group), shows or hides the linked key-press
    // segment for a segment with the screen track; always stores the flag.
    void setKeypressesEnabled(bool enabled);
    QColor mouseAnimationColor() const;
    void setMouseAnimationColor(const QColor &colour);
    float mouseAnimationDuration() const;
    void setMouseAnimationDuration(float seconds);
    int mouseAnimationStyle() const;
    void setMouseAnimationStyle(int style);
    float mouseAnimationScale() const;
    void setMouseAnimationScale(float scale);
    QString keypressUID() const;
    void setKeypressUID(const QString &uid);
    float strokeThickness() const { return m_strokeThickness; }
    void setStrokeThickness(float thickness) { m_strokeThickness = thickness; }

    // --- The key-press link --------------------------------------------------------------
    std::shared_ptr<KeypressSegment> keypressSegment() const;
    void linkToKeypressSegment(const std::shared_ptr<KeypressSegment> &keypress);
    void unlinkFromKeypressSegment();
    // Old archives get the click-animation settings they lack.
    void upgradeObjectPropertiesAfterInitWithCoder() override;

    // --- Overrides ------------------------------------------------------------------------
    QString keyToUseToGetDefaults() const override;
    QVariantMap projectIndependentDefaults() override;
    // The click animation's keys ("mouseAnimationColor", …) by key.
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;
    std::shared_ptr<ZephroSize> defaultSizeForSegment() override;
    bool canBeFlipped() const override;
    void setOwningGroup(const std::weak_ptr<GroupSegment> &group) override;
    bool setTargetTimeRange(const plat::MediaTimeRange &range, plat::ErrorPtr *error = nullptr) override;
    // Only while no key-press segment shadows it (whose observers follow
    // the range).
    bool setsTargetRangePlainly() const override;
    QString description() const override;
    QStringList observablePropertiesAffectingVisualization() const override;
    // The base list and the linked key-press segment, which this segment
    // lets go of while answering.
    std::vector<std::shared_ptr<BasicSegment>> segmentsToBeRemovedUponRemoval() const override;
    // A pasted segment that shows key presses gets (or finds) its caption.
    void doAnythingImportantAfterPaste() override;
    // The right-hand part gets a caption of its own with the same settings.
    // When that caption cannot be added, the split is undone (this segment
    // gets its whole range back) and the error is answered.
    std::shared_ptr<BasicSegment> splitAtTargetTime(const plat::MediaTime &time, const plat::MediaTime &spacing,
                                                    plat::ErrorPtr *error = nullptr) override;

    // --- MouseCursorDataSource --------------------------------------------------------------
    QPointF convertPointFromGlobalToScreencastCoords(QPointF globalPoint, double timeInSeconds) const override;
    double currentCursorTimeInSeconds() const override;
    plat::MediaTime currentAbsoluteCursorTimeFromLastVideoFrame() const override;
    std::shared_ptr<MouseCursorManager> cursorManager() const override;
    bool cursorVisible() const override;
    float cursorOpacity() const override;
    double recordingScaleFactor() const override;

protected:
    void applyDefaultValue(const QString &key, const QVariant &value) override;

private:
    // A new caption shadowing `shadowed`, added to this segment's group.
    std::shared_ptr<KeypressSegment> addKeypressSegmentThroughGroup(const std::shared_ptr<BasicSegment> &shadowed,
                                                                    plat::ErrorPtr *error);

    float m_strokeThickness = 0;
    mutable std::mutex m_linkMutex; // leaf
    std::shared_ptr<KeypressSegment> m_keypressSegment;
};

using ScreencastSegmentPtr = std::shared_ptr<ScreencastSegment>;
