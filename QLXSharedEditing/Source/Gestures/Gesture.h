#pragma once
// A recorded multi-touch movement (a swipe, a pinch, a tap) that the editor
// lays over a video: one JSON file of time-stamped samples (GestureItem.h),
// and what drawing derives from them (duration, touch counts, the frame the
// touches were recorded in, the extents of all points, one opacity curve per
// finger).
//
// Only the samples, the base name, the built-in flag, the touch size and the
// touch colour are authoritative; everything else is worked out again
// whenever a gesture is made, decoded or copied (workOutTransientState()).
// Samples before the first one that carries "viewSize", samples without
// "loc" and samples after the end sample take part in nothing derived.
//
// File: "<base name>-<most touches>.json" (Swipe-2.json), a JSON array of
// the samples; the first sample's "metadata" object holds "gestureColour"
// {"r","g","b","a"}, "touchSize" and "opacityKeyframes" (one keyframe
// container's JSON form per touch index). Written pretty-printed and
// atomically (a temporary file renamed over the old one).
//
// Names reach file paths: a base name is refused (error, nothing changed or
// written) when it is empty, ".", "..", or holds a path separator or a NUL,
// wherever it comes from (a caller, a loaded file, an archive).
//
// Archived under "Gesture" with "self.name" (the base name), "self.builtIn",
// "self.defaultTouchSizeForGestureSegments", "_touchColorData" (a keyed
// archive of the colour's {"r","g","b","a"} map) and "_touchData" (the
// samples).
//
// Observation: "name" depends on "baseName"; setBaseName() announces
// "baseName".
//
// Threads: the name, the built-in flag, the touch size and colour, the
// samples, the items, the curves and the file bookmark are guarded by
// m_stateMutex (a leaf lock), so the delayed save on a global queue may read
// them while the editor changes them; saving
// holds m_saveMutex (the whole write and move, disk work included; taken
// before m_stateMutex, never the other way round), so two saves of one
// gesture, or a save and a delete, run one after the other. The other fields belong to one thread at
// a time.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Gestures/GestureItem.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtGui/QColor>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KeyframeContainerImpl;
class Gesture;
using GesturePtr = std::shared_ptr<Gesture>;

// Keys of the "metadata" object.
QLXSHAREDEDITING_EXPORT extern const QString kGestureColour; // "gestureColour"
QLXSHAREDEDITING_EXPORT extern const QString kGestureTouchSize; // "touchSize"
QLXSHAREDEDITING_EXPORT extern const QString kGestureOpacityKeyframes; // "opacityKeyframes"

class QLXSHAREDEDITING_EXPORT Gesture : public plat::Observable, public plat::Coding
{
public:
    static const QString kClassName; // "Gesture"
    static const QString kNameKey; // "self.name"
    static const QString kBuiltInKey; // "self.builtIn"
    static const QString kTouchSizeKey; // "self.defaultTouchSizeForGestureSegments"
    static const QString kTouchColorDataKey; // "_touchColorData"
    static const QString kTouchDataKey; // "_touchData"
    static const QString kBaseNameProperty; // "baseName"
    static const QString kNameProperty; // "name"
    static constexpr int kDefaultTouchSize = 96;

    using ItemVisitor = std::function<bool(const GestureItemPtr &item)>;

    // For decoding; use the factories.
    Gesture();
    ~Gesture() override;

    // Base name stored as given, built in, touch size 96, default colour,
    // the samples as given; derived state worked out. Never fails.
    static GesturePtr gestureFromRecordedData(const QVariantList &samples, const QString &baseName,
                                              plat::ErrorPtr *error = nullptr);
    // Reads a gesture file; null with *error when it cannot be read, its name
    // does not match "<name>(-<count>).json", it is not a JSON array, or no
    // bookmark can be made of it.
    static GesturePtr gestureFromFile(const QString &path, plat::ErrorPtr *error = nullptr);

    // The default touch colour: green with alpha 0.6.
    static QColor defaultTouchColourObject();
    // Whether a base name may become part of a file name.
    static bool isSafeBaseName(const QString &name);

    // --- Authoritative state ------------------------------------------------------
    QString baseName() const;
    // Sets the name without checks (decoding, loader); see setBaseName(name,
    // check, error) for the user's renames.
    void setBaseNameUnchecked(const QString &name);
    QString readOnlyBaseName() const { return baseName(); }
    void setReadOnlyBaseName(const QString &) {}
    bool builtIn() const;
    void setBuiltIn(bool builtIn);
    int defaultTouchSizeForGestureSegments() const;
    void setDefaultTouchSizeForGestureSegments(int size);
    QColor defaultTouchColor() const;
    // The colour made readable as RGB; an invalid colour is ignored.
    void setDefaultTouchColor(const QColor &colour);
    QVariantList originalTouchDictionaries() const;
    void setOriginalTouchDictionaries(QVariantList samples);

    // --- Derived state ------------------------------------------------------------
    std::vector<GestureItemPtr> items() const;
    double duration() const { return m_duration; }
    int maximumNumberOfTouches() const { return m_maximumNumberOfTouches; }
    int minimumNumberOfTouches() const { return m_minimumNumberOfTouches; }
    QRectF viewSize() const { return m_viewSize; }
    QRectF locationExtents() const { return m_locationExtents; }
    std::vector<std::shared_ptr<KeyframeContainerImpl>> normalizedOpacityKeyframes() const;
    void setNormalizedOpacityKeyframes(std::vector<std::shared_ptr<KeyframeContainerImpl>> curves);
    QByteArray originatingFileBookmark() const;
    void setOriginatingFileBookmark(QByteArray bookmark);

    // "<base name> - <most touches>", for example "Swipe - 2".
    QString name() const;
    // Touch size ÷ 1024.
    double sizeOfTouchAsPercentageOfViewWidth() const;

    void workOutTransientState();
    void computeOptimizedOpacityKeyframesForEachTouch();
    // The samples from the first one with a view frame up to the end sample,
    // applying "metadata" on the way; a visitor answering false stops.
    void iterateOriginalTouchDictionaries(const ItemVisitor &visitor);
    // The items in order, up to an end item; false from the visitor stops.
    void iterateGestureItems(const ItemVisitor &visitor) const;
    // The first item at or after the time; null when none.
    GestureItemPtr pointsAtOrAfterTime(double seconds) const;

    // --- Geometry -------------------------------------------------------------------
    static QPointF normalizePoint(QPointF point, const QRectF &rect);
    // The curve of the touch index; null when there is none.
    std::shared_ptr<KeyframeContainerImpl> normalizedOpacityKeyframeForTouchIndex(unsigned index) const;
    // The point made -0.5 … 0.5 across the extents (unchanged for empty extents).
    QPointF normalizeToLocationExtentsAndUniform(QPointF point) const;
    QPointF normalizeToViewSizeAndUniform(QPointF point) const;
    QPointF factorForDrawingLocationExtentsWithin(const QRectF &rect) const;
    QPointF factorForDrawingViewSizeWithin(const QRectF &rect) const;

    // --- Files ------------------------------------------------------------------------
    // The samples to write, with the current metadata in the first sample
    // (which the gesture keeps too).
    QVariantList jsonObject();
    QVariantMap mutableMetadataDictionary() const;
    QString fullSavePath(const QString &folder) const;
    QString filenameForBasename(const QString &baseName) const;
    static QString filenameForBasename(const QString &baseName, int numTouches);
    // Writes the file (see Gesture.cpp for where); false with *error.
    bool saveTo(const QString &folder, plat::ErrorPtr *error = nullptr);
    // The key-value validation of "baseName".
    bool validateBaseName(QString &name, plat::ErrorPtr *error = nullptr) const;
    // The path the bookmark finds; nullopt with *error when there is none.
    std::optional<QString> currentSavedFilePath(plat::ErrorPtr *error = nullptr) const;
    bool setBaseName(const QString &name, bool checkForExistingFiles, plat::ErrorPtr *error = nullptr);
    bool deleteFromDisk(plat::ErrorPtr *error = nullptr);

    // --- Objects ------------------------------------------------------------------------
    // A copy without a file (no bookmark).
    GesturePtr copy() const;
    bool isEqual(const Gesture *other) const;
    bool isEqualToGesture(const Gesture *other) const;
    std::uint64_t hash() const;
    QString description() const;

    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;
    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override;
    bool setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error = nullptr) override;
    bool validateValueForKey(QVariant &ioValue, const QString &key, plat::ErrorPtr *error = nullptr) const override;

    static bool supportsSecureCoding() { return true; }
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    bool refuseUnsafeName(const QString &name, plat::ErrorPtr *error) const;

    int m_maximumNumberOfTouches = 0;
    int m_minimumNumberOfTouches = 0;
    double m_duration = 0.0;
    QRectF m_viewSize;
    QRectF m_locationExtents;

    mutable std::mutex m_saveMutex; // held across a save; taken before m_stateMutex
    mutable std::mutex m_stateMutex; // guards the fields below; a leaf lock
    bool m_builtIn = false;
    int m_defaultTouchSize = kDefaultTouchSize;
    QString m_baseName;
    QColor m_defaultTouchColor;
    std::vector<GestureItemPtr> m_items;
    QVariantList m_originalTouchDictionaries;
    std::optional<std::vector<std::shared_ptr<KeyframeContainerImpl>>> m_normalizedOpacityKeyframes;
    QByteArray m_originatingFileBookmark;
};
