#pragma once
// Base class of our model objects: change announcements by key, observers by
// key path, and access to registered properties by name.
//
// Announcing changes. A setter brackets its change with willChange(key) and
// didChange(key). Pairs nest per thread and key: only the outermost pair
// notifies, so a setter that announces its own change may be called from
// setValueForKey(), which announces too. Both halves of a pair must be made on
// the same thread; observers are called on that thread, synchronously, in the
// order they registered (unless the thread has an observer call sink; see
// setObserverCallSink()). Changes announced inside one another on one thread
// (of one object or of several) tell an observation they all reach once: when
// the first of them to reach it ends, or the last to end when they overlap,
// with the value from before all of them and the value after all of them (a
// segment's range and the snapped range of its drag state, say, both followed
// by its opacity). An object destroyed while its change is open tells nobody
// of it, nor of the changes that ended inside it.
//
// Observing. observe(keyPath, options, observer) returns a token; the
// observation ends when the token is destroyed or cancelled, or when this
// object is destroyed (the token then reports inactive; destroying it later is
// harmless). Key paths are dotted ("asset.name"): the observation follows each
// intermediate object, so replacing an intermediate notifies with the old and
// new value of the whole path and moves the observation onto the new object.
// Intermediate objects are properties whose values are ObservablePtr (or a
// plain Observable *), which the typed registrations of PropertyTable produce
// for std::shared_ptr to Observable subclasses. A key whose value depends on
// other key paths (keyPathsForValuesAffectingValueForKey, or
// PropertyTable::dependsOn) notifies its observers whenever one of those
// changes. Classes observed by identity pairs instead of tokens use
// addObserver(observer, keyPath, …) / removeObserver(observer, keyPath); such
// an observer must remove itself before it is destroyed.
// See ObservationToken.h for the guarantee about removal during delivery.
//
// Key-value access. valueForKey / setValueForKey reach the properties the
// class registers in its PropertyTable (see PropertyTable.h); subclasses with
// dynamic keys override the two virtuals and pass other keys to this class.
// setValueForKey announces the change itself (willChange/didChange around the
// setter) and converts the value to the property's type first; it does not
// validate: callers that take values from the user call validateValueForKey
// first, as bindings do. A key the class does not know is a programming
// error, reported as an error value rather than an exception because the
// inspector and timeline set keys from tables at run time: the functions
// answer an invalid QVariant / false and fill *error (domain
// kKeyValueCodingErrorDomain); when the caller passes no error pointer the
// problem is written to the warning log so it never goes unnoticed. A nil
// intermediate object in a key path reads as nil without error.
//
// Threads: the observer tables of each object are guarded by a mutex of that
// object, so observers may be added and removed from any thread, also from
// inside callbacks (no lock is held while a callback runs). The changes a
// thread has announced and not yet ended are that thread's own; an object
// nobody observes announces without taking the mutex. The property
// values themselves belong to whichever queue owns the model object. An
// object must not be destroyed while another thread is changing it or an
// object observed through it.
#include "PlatformFoundationExport.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace plat {

class Observable;
class PropertyTable;
using ObservablePtr = std::shared_ptr<Observable>;

namespace detail {
struct ObservableCore;
struct ObservableAccess;
} // namespace detail

PLAT_FOUNDATION_EXPORT extern const QString kKeyValueCodingErrorDomain;
enum KeyValueCodingError : qint64 {
    kKeyValueUndefinedKeyError = 1, // the class has no such key
    kKeyValueReadOnlyKeyError = 2, // the key has no setter
    kKeyValueInvalidValueError = 3, // the value cannot be converted to the key's type
    kKeyValueNotTraversableError = 4, // a key path goes through a value that has no keys
    kKeyValueNilIntermediateError = 5, // setting through a key path with a nil object on the way
    kKeyValueValidationError = 6, // a validation hook refused the value
};

class ObserverGroup;
using ObserverGroupPtr = std::shared_ptr<ObserverGroup>;

class PLAT_FOUNDATION_EXPORT Observable
{
public:
    Observable();
    virtual ~Observable();
    Observable(const Observable &) = delete;
    Observable &operator=(const Observable &) = delete;

    // --- Change announcements -------------------------------------------
    void willChange(const QString &key);
    void didChange(const QString &key);

    // --- Where observers are called -----------------------------------
    // A thread that holds a lock its objects' observers must not run under
    // (the project model's lock) installs a sink meanwhile: the observer
    // calls of the changes it announces then go to the sink instead of being
    // made at once, each with its change as it was (old and new values read
    // at the change; the links of a key path moved at once), and the sink
    // makes them later on this thread, in the order handed over. A call
    // whose observation ended before it runs is not made. announcingChange()
    // is still called at once. Answers the sink it replaces; null (the
    // default) makes the calls at once. For this thread only.
    using ObserverCallSink = void (*)(std::function<void()> call);
    static ObserverCallSink setObserverCallSink(ObserverCallSink sink);

    // --- Edits of many objects --------------------------------------------
    // While a ChangeBatch lives on a thread, the observers of the changes
    // that thread announces (of any object) are not called at each change.
    // Each observation reached is told once, when the thread's outermost
    // batch ends: with the value from before the first of its changes in the
    // batch (Old) and the value as the batch leaves it (New), in the order
    // the observations were first reached. An edit of many objects thus tells
    // each observation once, and only once every object is in its final
    // state. A change of a key that no observation asks the old value or a
    // prior notice of costs a note of the object and key, without reading
    // any value. A prior notice (Prior) is made at the first change to reach
    // its observation in the batch. An observation that ends before the
    // batch does is not told; one made meanwhile is told of the keys changed
    // after it was made. The calls made at the end go to the thread's
    // observer call sink if one is installed then. announcingChange() is
    // still called at each change. When observers throw at the end, each is
    // still told and the first exception is let through (not while another
    // exception unwinds). Batches nest; for this thread only.
    class PLAT_FOUNDATION_EXPORT ChangeBatch
    {
    public:
        ChangeBatch();
        ~ChangeBatch() noexcept(false);
        ChangeBatch(const ChangeBatch &) = delete;
        ChangeBatch &operator=(const ChangeBatch &) = delete;

    private:
        int m_exceptionsAtStart;
    };

    // --- Changes noted for a batch ----------------------------------------
    // Inside this thread's batch, a change of a key that no observation asks
    // the value before of, and that no announcement of this thread holds
    // open, reaches its observers only when the batch ends. A setter that
    // changes many objects may then leave out the announcement: it asks
    // canNoteChangesInBatch() before the change and, when answered true,
    // makes the change and calls noteChangesInBatch() with the same keys,
    // which tells the observations at the batch's end as the announcements
    // would have (announcingChange() is not called). Answered without a lock
    // (true for keys nobody observes, false outside a batch); an
    // observation another thread adds meanwhile may be missed, as it would
    // miss a change made just before it was added.
    bool canNoteChangesInBatch(const QStringList &keys) const;
    void noteChangesInBatch(const QStringList &keys);

    // --- Observation ----------------------------------------------------
    [[nodiscard]] ObservationToken observe(const QString &keyPath, ObservingOptions options, KeyValueObserver observer);
    // An observation made through `group` (see ObserverGroup): told by its
    // own observer outside a batch, and listed in the group's one call at
    // the end of a batch, with `context`.
    [[nodiscard]] ObservationToken observe(const QString &keyPath, ObservingOptions options, KeyValueObserver observer,
                                           const ObserverGroupPtr &group, std::weak_ptr<void> context = {});
    // Registrations held by this object for an observer identity; adding the
    // same identity and key path twice makes two registrations, and
    // removeObserver removes all of them. Removing what was never added does
    // nothing.
    void addObserver(const void *observer, const QString &keyPath, ObservingOptions options, KeyValueObserver callback);
    void addObserver(const void *observer, const QString &keyPath, ObservingOptions options, KeyValueObserver callback,
                     const ObserverGroupPtr &group, std::weak_ptr<void> context = {});
    void removeObserver(const void *observer, const QString &keyPath);
    void removeObserver(const void *observer); // every key path
    // Whether any observation follows a key of this object now. Answered
    // without a lock; an observation another thread adds meanwhile may be
    // missed, as it would miss a change made just before it was added.
    bool isObserved() const;
    // Asks the processor to fetch what a change of this object reads first
    // (its observer tables' state), for a loop that changes thousands of
    // objects to call a few objects ahead.
    void prefetchForChange() const
    {
        const char *core = reinterpret_cast<const char *>(m_core.get());
        __builtin_prefetch(core);
        __builtin_prefetch(core + 64);
    }

    // --- Key-value access -----------------------------------------------
    virtual QVariant valueForKey(const QString &key, ErrorPtr *error = nullptr) const;
    virtual bool setValueForKey(const QVariant &value, const QString &key, ErrorPtr *error = nullptr);
    QVariant valueForKeyPath(const QString &keyPath, ErrorPtr *error = nullptr) const;
    bool setValueForKeyPath(const QVariant &value, const QString &keyPath, ErrorPtr *error = nullptr);

    // Checks (and may replace) a proposed value; false with *error to refuse
    // it. The default asks the key's validator in the PropertyTable and
    // accepts when there is none.
    virtual bool validateValueForKey(QVariant &ioValue, const QString &key, ErrorPtr *error = nullptr) const;
    bool validateValueForKeyPath(QVariant &ioValue, const QString &keyPath, ErrorPtr *error = nullptr) const;

    // The key paths whose changes also change the value of key. The default
    // answers the PropertyTable's dependsOn() declarations.
    virtual QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const;

    // The observable object a key-path value refers to, or null.
    static Observable *observableFromValue(const QVariant &value);

protected:
    // Called on the announcing thread by the outermost willChange(key)
    // (`prior` true) and didChange(key) (`prior` false) of a pair, before
    // the key's observers are called; for subclasses that follow changes of
    // their own keys. No lock is held. It must not destroy the object.
    virtual void announcingChange(const QString &key, bool prior);

    // The class's registered properties; null when it registers none.
    virtual const PropertyTable *propertyTable() const;

    // Fills *error (or logs, without an error pointer) for an unknown key and
    // returns false; for overrides of the key-value virtuals.
    bool undefinedKey(const QString &key, ErrorPtr *error) const;

private:
    friend struct detail::ObservableAccess;
    std::shared_ptr<detail::ObservableCore> m_core;
    // How many keys of this object observations link to; kept by the core
    // under its mutex, read without it (here, beside the object's own
    // fields, rather than in the core, which a change would otherwise touch
    // only for this).
    std::atomic<qsizetype> m_linkedKeys {0};
};

// The observers of one view that follows the same keys on many objects (the
// scene's items, the timeline's layers, each following every segment). Its
// observations are made one per object and key, with observe() or
// addObserver() and the group, and each carries a context of the view's
// choosing (the item or layer it serves, say). Outside a batch each is told
// by its own observer as any other observation. At the end of a batch (see
// Observable::ChangeBatch) they are not told one by one: the group is called
// once with the list of its observations the batch reached, (object, key
// path, context), each once, in the order first reached, and without values:
// every object is in its final state then, and the view reads what it needs.
// An edit of many objects thus costs the view one call. Inside a batch the
// group's observations ask no value before a change and get no prior notice.
// The group is called after the observations of the batch told one by one,
// on the batch's thread, through its observer call sink if one is installed
// then, with no lock held. An observation ended before the batch's end is
// not listed; after close() (which waits as cancelling a token does, see
// ObservationToken.h) the group is not called again, while its observations
// still call their own observers until they end.
class PLAT_FOUNDATION_EXPORT ObserverGroup
{
public:
    struct Change
    {
        // The observation's root object. Held by nothing here: a call handed
        // to an observer call sink may come after it is gone, so such a
        // group reaches its objects through what the context holds.
        Observable *object = nullptr;
        QString keyPath;
        std::weak_ptr<void> context;
    };
    using Callback = std::function<void(const std::vector<Change> &changes)>;

    static ObserverGroupPtr make(Callback callback);
    ~ObserverGroup();
    ObserverGroup(const ObserverGroup &) = delete;
    ObserverGroup &operator=(const ObserverGroup &) = delete;

    void close();

private:
    explicit ObserverGroup(Callback callback);
    friend struct detail::ObservableAccess;
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace plat

Q_DECLARE_METATYPE(plat::ObservablePtr)
Q_DECLARE_METATYPE(plat::Observable *)
