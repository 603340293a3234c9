#pragma once
// The keyframes of one animated value, kept in time order, answering the
// value at any time by easing and interpolating between the two keyframes
// around it. The base of the editing library's effects and of
// AnimationProperty.
//
// Value at t seconds: t is rounded to the nearest millisecond; before the
// first keyframe the first value, after the last the last value; otherwise
// the left keyframe is the last one at or before t (the later one in the
// array among equal times), the right one the first after t, and the value
// is the interpolator's blend of their values at the eased progress between
// them (the right value when they share a time). The interpolator is chosen
// from the first keyframe's value on first need and kept.
//
// Archived under "KeyframeContainerImpl" with the keys "self.keyframes" (the
// array of keyframes) and "motionType" (32-bit). JSON form:
// {"motionType": unsigned number, "keyframes": [keyframe JSON, ...]}.
//
// Keyframe objects are shared by copies and by copyKeyframesFrom(); a time
// changed in place is not re-sorted until the next addKeyframe(), and value
// queries stay correct meanwhile (they notice that the order may have
// changed and walk the keyframes instead of searching them).
//
// Threads: the keyframe array and the interpolator are guarded by the
// container's mutex, so queries and changes from different threads do not
// corrupt it; the editing code still uses a container from one thread at a
// time, since a query made while another thread edits sees either state.
// Value queries read a copy of the keyframes' times and values kept beside
// the array (made again once the array or any keyframe changed), so a query
// touches one array instead of every keyframe under its own lock.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Keyframing/FrameInputsEpoch.h"
#include "QLXSharedModern/Keyframing/KeyframeContainer.h"

#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PropertyInterpolator;

class QLXSHAREDMODERN_EXPORT KeyframeContainerImpl : public KeyframeContainer
{
public:
    static const QString kClassName; // "KeyframeContainerImpl"
    static const QString kKeyframesKey; // "self.keyframes"
    static const QString kMotionTypeKey; // "motionType"
    static const QString kJSONMotionTypeKey; // "motionType"
    static const QString kJSONKeyframesKey; // "keyframes"
    static const QString kCantAddNilException; // "CantAddNil"
    static const QString kBadKeyframesException; // "Huh?"
    static const QString kBoomException; // "Boom"

    // Motion type 1 (linear).
    KeyframeContainerImpl();
    explicit KeyframeContainerImpl(std::int32_t motionType);
    ~KeyframeContainerImpl() override;

    // Reads the JSON form: null unless it is an object whose "keyframes" is an
    // array. Entries that are not keyframes are left out; the keyframes stay
    // in the order read; "motionType" (0 when missing) sets the easing.
    static std::shared_ptr<KeyframeContainerImpl> objectFromQLXJSONRepresentation(const QJsonValue &json);
    QJsonValue qlxJSONRepresentation() const override;

    // --- KeyframeContainer ----------------------------------------------------
    KeyframePtr addDoubleKeyframe(double seconds, double value) override;
    KeyframePtr addDoubleKeyframeWithTime(const plat::MediaTime &time, double value) override;
    std::vector<KeyframePtr> sortedKeyframes() const override;
    void iterateCopyOfKeyframes(const PairVisitor &visitor) const override;
    void removeAllKeyframes() override;
    // In every run of consecutive keyframes with equal values only the first
    // and the last stay.
    void optimizeOutDuplicates() override;
    QVariant getValueForTime(double seconds) override;
    QVariant getObjectValueForTime(double seconds) override;
    // The keyframes become the other container's (the same objects); motion
    // type and interpolator stay.
    void copyKeyframesFrom(const KeyframeContainer &other) override;
    // Appends and re-sorts; throws kCantAddNilException ("Cannot add nil
    // keyframe to collection") for null.
    void addKeyframe(const KeyframePtr &keyframe) override;
    KeyframePtr firstKeyframe() const override;
    KeyframePtr lastKeyframe() const override;
    // For each keyframe the test accepts, removes every keyframe equal to it.
    void removeKeyframesMatching(const KeyframeTest &test) override;
    // Removes every keyframe equal to the given one.
    void removeKeyframe(const KeyframePtr &keyframe) override;
    unsigned numberOfControlPoints() const override;
    KeyframeContainerPtr copyContainer() const override;

    // A new container of this class with the same keyframe objects and motion
    // type; the interpolator is chosen anew.
    std::shared_ptr<KeyframeContainerImpl> copy() const;

    // --- More operations --------------------------------------------------------
    // Sorts by time in seconds, ascending, keeping equal times in their order.
    void sortKeyframes();
    // Removes the keyframes from the range's start to its end in seconds, both
    // ends included.
    void removeKeyframesWithinRange(const plat::MediaTimeRange &range);
    // Collects every keyframe the test accepts (given its index), then removes
    // every keyframe equal to one of them.
    void removeKeyframesWithBlock(const std::function<bool(const KeyframePtr &, std::size_t)> &test);
    // The interpolator's blend of the two values at the fraction.
    QVariant interpolateBetween(const QVariant &left, const QVariant &right, float percentage);

    // --- Properties -----------------------------------------------------------
    std::int32_t motionType() const;
    void setMotionType(std::int32_t motionType);
    // A copy of the array as stored.
    std::vector<KeyframePtr> keyframes() const;
    // Stores the array as given (not sorted).
    void setKeyframes(std::vector<KeyframePtr> keyframes);
    // Counts every change of the array (keyframes added, removed, replaced or
    // re-sorted), not changes inside a keyframe, so a reader can tell cheaply
    // whether the keyframes it made are still the ones stored.
    std::uint64_t keyframesGeneration() const;
    // Counts every change that can alter a value query's answer other than a
    // keyframe changed in place (those count in Keyframe's change counts):
    // the array, the motion type, the interpolator; not an array a subclass
    // stores as made from inputs it counts elsewhere (storeKeyframes with
    // madeFromCountedInputs). Read without the lock.
    std::uint64_t valueRevision() const { return m_valueRevision.load(std::memory_order_acquire); }

private:
    // A keyframe's time and value as copied for queries.
    struct Sample
    {
        plat::MediaTime time;
        QVariant value;
    };

public:
    // What value queries read, copied once: the keyframes' times and values,
    // the easing and the interpolator. It answers as getObjectValueForTime()
    // did when it was made, from any thread and without a lock.
    class Frozen
    {
    public:
        bool isEmpty() const { return m_samples.empty(); }
        QVariant objectValueForTime(double seconds) const;
        // As getValueForTime(): numbers only, 0 otherwise.
        QVariant valueForTime(double seconds) const;

    private:
        friend class KeyframeContainerImpl;
        std::vector<Sample> m_samples;
        bool m_ordered = true;
        std::int32_t m_motionType = 1;
        std::shared_ptr<PropertyInterpolator> m_blender;
    };
    Frozen frozen() const;
    // Chosen from the first keyframe's value on first need (null while empty).
    std::shared_ptr<PropertyInterpolator> interpolator();
    void setInterpolator(std::shared_ptr<PropertyInterpolator> interpolator);

    // --- Equality and text -------------------------------------------------------
    // True for the same object; false for null or an object of another class;
    // otherwise isEqualToContainer().
    bool isEqual(const KeyframeContainerImpl *other) const;
    // Equal keyframes in the same order and the same motion type.
    bool isEqualToContainer(const KeyframeContainerImpl *other) const;
    std::uint64_t hash() const;
    // "<Keyframes: (first keyframes, at most 10)>".
    virtual QString description() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

protected:
    // A plain instance of this object's class, for copy().
    virtual std::shared_ptr<KeyframeContainerImpl> makeEmptyContainer() const;
    // Counts a change of something else a subclass answers value queries
    // from (in valueRevision()).
    void noteValueInputsChanged()
    {
        m_valueRevision.fetch_add(1, std::memory_order_release);
        frameinputs::noteChanged();
    }
    // As setKeyframes(), answering the generation the array was stored at.
    // madeFromCountedInputs: the keyframes follow from values whose changes
    // are counted already (a ramp over a range): the generation moves, the
    // value revision and the frame-inputs epoch do not.
    std::uint64_t storeKeyframes(std::vector<KeyframePtr> keyframes, bool madeFromCountedInputs = false);

private:
    // Indices of the samples around a query time.
    struct Neighbours
    {
        std::size_t left;
        std::size_t right;
        bool outside = false; // the answer is left's value as it stands
    };
    // The keyframes' times and values, copied again once the array or any
    // keyframe changed (m_mutex held): queries read one array, not every
    // keyframe object under its own lock.
    const std::vector<Sample> &samplesLocked() const;
    // The samples around the query time (m_mutex held).
    Neighbours neighboursLocked(const plat::MediaTime &query) const;
    // The samples around the query time in samples ordered (searched) or
    // not (walked).
    static Neighbours around(const std::vector<Sample> &samples, bool ordered, const plat::MediaTime &query);
    static Neighbours walk(const std::vector<Sample> &samples, const plat::MediaTime &query);
    static Neighbours search(const std::vector<Sample> &samples, const plat::MediaTime &query);
    void orderChangedLocked(bool counted = true);
    std::shared_ptr<PropertyInterpolator> interpolatorLocked();
    void removeEqualTo(const std::vector<KeyframePtr> &matches);

    mutable std::mutex m_mutex; // guards every field below
    std::vector<KeyframePtr> m_keyframes;
    std::int32_t m_motionType = 1;
    std::shared_ptr<PropertyInterpolator> m_interpolator;
    // The copies made by samplesLocked(), the array generation and keyframe
    // change counts they were made at, and whether their times are in order.
    mutable std::vector<Sample> m_samples;
    mutable std::uint64_t m_samplesGeneration = 0;
    mutable std::uint64_t m_samplesTimes = 0;
    mutable std::uint64_t m_samplesValues = 0;
    mutable bool m_samplesValid = false;
    mutable bool m_samplesOrdered = false;
    std::uint64_t m_generation = 0;
    std::atomic<std::uint64_t> m_valueRevision {0}; // bumped with the lock held
};
