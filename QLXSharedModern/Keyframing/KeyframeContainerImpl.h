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
// The keyframes are held as one immutable list (List below): the keyframes
// in time order, the copies of their times and values that value queries
// read, the easing and the interpolator. Every change builds a new list and
// replaces the old one whole; a list never changes once made, and neither do
// the keyframes in it (Keyframe.h). Copies of a container share its list
// until either of them changes, so a reader that keeps a list pointer knows
// it still answers the container's values while the container holds the same
// pointer (listAddress()).
//
// Threads: the list pointer is replaced and read under the container's
// mutex; a list, once taken, is read from any thread without a lock, so a
// query made while another thread changes the keyframes answers from one
// list, never from a mixture. Each change builds its list from the one held
// with the mutex held, so concurrent changes do not lose one another (a
// caller's test, as in removeKeyframesMatching(), runs outside the lock, on
// the list as it was).
#include "QLXSharedModernExport.h"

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
    // Sorts keyframes as sortKeyframes() does.
    static void sortByTime(std::vector<KeyframePtr> &keyframes);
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
    // The keyframes as stored.
    std::vector<KeyframePtr> keyframes() const;
    // Stores the array as given (not sorted).
    void setKeyframes(std::vector<KeyframePtr> keyframes);
    // Replaces every keyframe equal to `old` by `replacement` (moved or given
    // another value) and sorts; answers whether any was replaced.
    bool replaceKeyframe(const KeyframePtr &old, const KeyframePtr &replacement);

private:
    // A keyframe's time and value as copied for queries.
    struct Sample
    {
        plat::MediaTime time;
        QVariant value;
    };

public:
    // One state of the keyframes, never changed once made: what value
    // queries read. It answers as getObjectValueForTime() did while it was
    // the container's list, from any thread and without a lock.
    class QLXSHAREDMODERN_EXPORT List
    {
    public:
        const std::vector<KeyframePtr> &keyframes() const { return m_keyframes; }
        bool isEmpty() const { return m_samples.empty(); }
        std::int32_t motionType() const { return m_motionType; }
        QVariant objectValueForTime(double seconds) const;
        // As getValueForTime(): numbers only, 0 otherwise.
        QVariant valueForTime(double seconds) const;

    private:
        friend class KeyframeContainerImpl;
        std::vector<KeyframePtr> m_keyframes;
        std::vector<Sample> m_samples;
        bool m_ordered = true;
        std::int32_t m_motionType = 1;
        // The container's interpolator, else the one a query would choose
        // (null while empty).
        std::shared_ptr<PropertyInterpolator> m_blender;
    };
    using ListPtr = std::shared_ptr<const List>;
    // The list now held (never null).
    ListPtr list() const;
    // The address of the list now held, read without the lock: a reader
    // keeping a list knows the keyframes are unchanged while this is its
    // list's address (the kept list cannot be freed for another to take
    // its address).
    const List *listAddress() const { return m_listAddress.load(std::memory_order_acquire); }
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
    // Replaces the list by one of the given keyframes (nulls left out).
    // madeFromCountedInputs: the keyframes follow from values whose changes
    // are counted already (a ramp over a range): the frame-inputs epoch does
    // not move. Answers the list stored.
    ListPtr storeKeyframes(std::vector<KeyframePtr> keyframes, bool madeFromCountedInputs = false);
    // Replaces the list by a new one of the same keyframes, for a change of
    // something else a subclass answers values from (its default value).
    void republishList();
    // Runs an edit of the keyframes (one new list, stored with no lock held
    // when this is called): a subclass announces it around the call. Not
    // called for keyframes stored as made from counted inputs.
    virtual void changingKeyframes(const std::function<void()> &change) { change(); }

private:
    // Indices of the samples around a query time.
    struct Neighbours
    {
        std::size_t left;
        std::size_t right;
        bool outside = false; // the answer is left's value as it stands
    };
    // The samples around the query time in samples ordered (searched) or
    // not (walked).
    static Neighbours around(const std::vector<Sample> &samples, bool ordered, const plat::MediaTime &query);
    static Neighbours walk(const std::vector<Sample> &samples, const plat::MediaTime &query);
    static Neighbours search(const std::vector<Sample> &samples, const plat::MediaTime &query);
    // A list of the keyframes with this container's easing and interpolator,
    // sorted as sortKeyframes() sorts when asked (m_mutex held).
    ListPtr makeListLocked(std::vector<KeyframePtr> keyframes, bool sort = false) const;
    // Edits a copy of the keyframes held and stores the list made of it,
    // unless change answers false (all with m_mutex held: change calls no
    // caller's code).
    void edit(const std::function<bool(std::vector<KeyframePtr> &keyframes)> &change, bool sort = false);
    // Stores the list (m_mutex held); answers the one it replaced, to be
    // released once the lock is given up.
    ListPtr publishLocked(ListPtr list, bool counted = true);
    void removeEqualTo(const std::vector<KeyframePtr> &matches);

    mutable std::mutex m_mutex; // guards the fields below but m_listAddress
    ListPtr m_list;
    std::int32_t m_motionType = 1;
    std::shared_ptr<PropertyInterpolator> m_interpolator;
    std::atomic<const List *> m_listAddress {nullptr}; // m_list's, stored with the lock held
};
