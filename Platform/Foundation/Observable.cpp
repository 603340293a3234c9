#include "Platform/Foundation/Observable.h"

#include "Platform/Foundation/CallbackGate.h"
#include "Platform/Foundation/PropertyTable.h"

#include <QtCore/QDebug>
#include <QtCore/QSet>
#include <QtCore/QVarLengthArray>

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>
#include <typeinfo>
#include <unordered_set>
#include <utility>

namespace plat {

const QString kKeyValueCodingErrorDomain = QStringLiteral("PlatKeyValueCodingErrorDomain");

namespace {

constexpr int kMaxDependencyDepth = 32;

QString className(const Observable &object)
{
    const char *mangled = typeid(object).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

bool report(ErrorPtr *error, qint64 code, const QString &description, bool warnWithoutErrorPointer)
{
    if (error)
        *error = Error::make(kKeyValueCodingErrorDomain, code, description);
    else if (warnWithoutErrorPointer)
        qWarning().noquote() << description;
    return false;
}

} // namespace

namespace detail {

struct KeyPathObservation;

// The observer tables of one Observable. Shared with the observations that
// point into it, so it outlives the object while they hold it.
// Owned by: `mutex`.
struct ObservableCore
{
    explicit ObservableCore(Observable *o)
        : object(o)
    {}

    // What the end of a batch lists for a group's observation (see
    // ObserverGroup), made when its link is: read there from the key's
    // links alone, without reaching the observation.
    struct GroupListing
    {
        const KeyPathObservation *observation = nullptr; // its identity only
        ObserverGroupPtr group;
        Observable *root = nullptr;
        QString keyPath;
        std::weak_ptr<void> context;
    };
    struct Link
    {
        std::weak_ptr<KeyPathObservation> observation;
        // The observation asks for the value before a change (Old or Prior).
        bool wantsValueBefore = false;
        // Set for a group's observation whose change of this key moves none
        // of its links (the key is not on the way to further objects).
        std::optional<GroupListing> listing;
    };
    using LinkList = std::vector<std::shared_ptr<Link>>;
    // A key's links, replaced whole, never changed in place: a change takes
    // the list it finds and calls its observers without holding the mutex.
    // `listed` holds the listings of the links that have one, in the order
    // of `links`; `unlisted` the other links.
    struct KeyLinks
    {
        LinkList links;
        LinkList unlisted;
        std::vector<GroupListing> listed;

        // Asks the processor to fetch this record (with its count just
        // before it, made with it) without reading it.
        void prefetchForBatch() const
        {
            const char *from = reinterpret_cast<const char *>(this) - 16;
            for (const char *line = from; line < reinterpret_cast<const char *>(this + 1); line += 64)
                __builtin_prefetch(line);
        }
    };
    static std::shared_ptr<const KeyLinks> makeKeyLinks(LinkList links)
    {
        auto made = std::make_shared<KeyLinks>();
        for (const auto &link : links) {
            if (link->listing)
                made->listed.push_back(*link->listing);
            else
                made->unlisted.push_back(link);
        }
        made->links = std::move(links);
        return made;
    }
    struct Captured
    {
        std::shared_ptr<KeyPathObservation> observation;
        QVariant oldValue;
        // Already to be told by an announcement of this thread opened
        // earlier and still open: this one only keeps the links right.
        bool heldByEarlier = false;
    };

    // The links of the keys the end of a batch last looked up here, found
    // by the address of the key's text: the same few keys of an object
    // change in edit after edit, and this spares hashing the key and
    // walking the table to find each. A slot holds its key, so the text
    // at that address is that key's. Emptied whenever `links` changes.
    struct RecentLookup
    {
        QString key;
        std::shared_ptr<const KeyLinks> links;
        bool used = false;
    };
    static constexpr std::size_t kRecentLookups = 2;

    // What a change and the end of a batch read first lies at the start:
    // the mutex, the bits and the recent look-ups.
    std::mutex mutex;
    Observable *object; // null once the object is destroyed
    // One bit (keyBit()) for each key in `links`, read without the mutex: a
    // key whose bit is clear has no observer, and its change is announced
    // without looking.
    std::atomic<quint64> linkedKeyBits {0};
    // The bits of the keys with a link whose observation wants the value
    // before a change: a change of any other key inside a batch is only
    // noted (see Observable::ChangeBatch).
    std::atomic<quint64> valueBeforeKeyBits {0};
    std::array<RecentLookup, kRecentLookups> recentLookups {}; // owned by `mutex`
    std::size_t nextRecentLookup = 0;
    // Tells the open announcements of a destroyed object from those of a
    // new one made at its address.
    const quint64 serial = nextSerial();
    QHash<QString, std::shared_ptr<const KeyLinks>> links;
    std::vector<std::shared_ptr<KeyPathObservation>> heldForObservers; // addObserver() registrations

    // Made from the key's text, so that equal keys share their bit.
    static quint64 keyBit(const QString &key)
    {
        const qsizetype size = key.size();
        if (size == 0)
            return 1;
        const unsigned mix = unsigned(size) * 31u + key.at(size - 1).unicode() * 7u + key.at(size / 2).unicode();
        return quint64(1) << (mix % 64u);
    }

    static quint64 nextSerial()
    {
        static std::atomic<quint64> counter {0};
        return counter.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    void addLink(const QString &key, const std::shared_ptr<Link> &link)
    {
        LinkList list;
        if (const auto it = links.constFind(key); it != links.constEnd())
            list = it.value()->links;
        list.push_back(link);
        links.insert(key, makeKeyLinks(std::move(list)));
        forgetRecentLookups();
        linkedKeyBits.fetch_or(keyBit(key), std::memory_order_release);
        if (link->wantsValueBefore)
            valueBeforeKeyBits.fetch_or(keyBit(key), std::memory_order_release);
        publishLinkedKeys();
    }
    void removeLink(const QString &key, const std::shared_ptr<Link> &link)
    {
        const auto it = links.find(key);
        if (it == links.end())
            return;
        LinkList list = it.value()->links;
        list.erase(std::remove(list.begin(), list.end(), link), list.end());
        if (list.empty())
            links.erase(it);
        else
            it.value() = makeKeyLinks(std::move(list));
        forgetRecentLookups();
        quint64 bits = 0;
        quint64 valueBeforeBits = 0;
        for (auto other = links.constBegin(); other != links.constEnd(); ++other) {
            bits |= keyBit(other.key());
            const LinkList &keyLinks = other.value()->links;
            if (std::any_of(keyLinks.begin(), keyLinks.end(),
                            [](const auto &entry) { return entry->wantsValueBefore; }))
                valueBeforeBits |= keyBit(other.key());
        }
        linkedKeyBits.store(bits, std::memory_order_release);
        valueBeforeKeyBits.store(valueBeforeBits, std::memory_order_release);
        publishLinkedKeys();
    }
    // links.size() for the object to read without the mutex: an object
    // nobody observes announces without taking it.
    void publishLinkedKeys();

    // The links of `key`, or null; read while `mutex` is held (the end of a
    // batch copies what it needs under it, taking no reference).
    // Asks the processor to fetch the start of the core (with its count
    // just before it, made with it).
    void prefetchStart() const
    {
        const char *start = reinterpret_cast<const char *>(this);
        for (const char *line = start - 16; line < start + 176; line += 64)
            __builtin_prefetch(line);
    }
    void forgetRecentLookups()
    {
        for (RecentLookup &slot : recentLookups)
            slot = {};
    }
    const std::shared_ptr<const KeyLinks> &linksForBatch(const QString &key)
    {
        for (const RecentLookup &slot : recentLookups) {
            if (slot.used && slot.key.constData() == key.constData() && slot.key.size() == key.size())
                return slot.links;
        }
        const auto it = links.constFind(key);
        RecentLookup &slot = recentLookups[nextRecentLookup++ % kRecentLookups];
        slot = {key, it == links.constEnd() ? nullptr : it.value(), true};
        return slot.links;
    }
};

// The changes announced on this thread and not yet ended, innermost last.
// Both halves of a pair are made on one thread, so the list is the
// thread's own. Few are open at once; the list keeps its room.
struct OpenAnnouncement
{
    const ObservableCore *core;
    quint64 serial;
    QString key;
    int nesting;
    std::vector<ObservableCore::Captured> captured;
    // Set with the first observer captured: an announcement its object
    // left open when it was destroyed tells nobody, so it holds no one's
    // notice either.
    std::weak_ptr<const ObservableCore> alive;
    // Opened inside a batch with no observer captured: its observers are
    // looked up when it is told.
    bool onlyNoted = false;
};
// The list lives on the heap and is never freed: objects destroyed by the
// process's exit handlers (shared instances) still announce changes after
// the main thread's thread-locals are gone.
thread_local std::vector<OpenAnnouncement> &t_openAnnouncements = *new std::vector<OpenAnnouncement>;

// Where this thread's observer calls go instead of being made at once.
thread_local Observable::ObserverCallSink t_observerCallSink = nullptr;

OpenAnnouncement *findOpenAnnouncement(const ObservableCore &core, const QString &key)
{
    for (auto it = t_openAnnouncements.rbegin(); it != t_openAnnouncements.rend(); ++it) {
        if (it->core == &core && it->serial == core.serial && it->key == key)
            return &*it;
    }
    return nullptr;
}

// The entry of an open announcement of this thread for `observation`: with
// `heldByEarlier` false, the one that is to tell it; with true, one that
// only keeps its links.
ObservableCore::Captured *findCapture(const KeyPathObservation *observation, bool heldByEarlier)
{
    for (OpenAnnouncement &open : t_openAnnouncements) {
        if (open.captured.empty() || open.alive.expired())
            continue;
        for (ObservableCore::Captured &entry : open.captured) {
            if (entry.observation.get() == observation && entry.heldByEarlier == heldByEarlier)
                return &entry;
        }
    }
    return nullptr;
}

using CorePtr = std::shared_ptr<ObservableCore>;

struct ObservableAccess
{
    static const CorePtr &core(const Observable &o) { return o.m_core; }
    static ObserverGroup::State &state(ObserverGroup &group) { return *group.m_state; }
    static std::atomic<qsizetype> &linkedKeys(Observable &o) { return o.m_linkedKeys; }
};

void ObservableCore::publishLinkedKeys()
{
    if (object)
        ObservableAccess::linkedKeys(*object).store(links.size(), std::memory_order_release);
}

// One observation of a key path on a root object, with the links it has
// installed on the objects along the path and along the dependencies.
// The links are owned by `wiringMutex`; the callback is guarded by `gate`.
struct KeyPathObservation final : ObservationToken::Registration, std::enable_shared_from_this<KeyPathObservation>
{
    // An object and key the observation listens to. An intermediate one
    // leads on to further objects of the path (or of a dependency): its
    // change may replace them, so the links are made again after it.
    struct Target
    {
        CorePtr core;
        QString key;
        bool intermediate = false;
    };
    struct Installed
    {
        std::weak_ptr<ObservableCore> core;
        QString key;
        std::shared_ptr<ObservableCore::Link> link;
        bool intermediate = false;
    };

    std::weak_ptr<ObservableCore> root;
    QString keyPath;
    ObservingOptions options;
    KeyValueObserver callback;
    const void *observerIdentity = nullptr;
    // Set for an observation made through a group: at a batch's end the
    // group is told instead, with `context`.
    ObserverGroupPtr group;
    std::weak_ptr<void> context;
    CallbackGate gate;

    std::mutex wiringMutex;
    std::vector<Installed> installed;
    bool ended = false;
    // Whether any installed link leads on to further objects; written with
    // `installed`, read without the mutex to pass over changeMovesLinks().
    std::atomic<bool> followsIntermediates {false};

    void cancel() override;
    bool isActive() const override;

    Observable *rootObject() const;
    QVariant currentValue() const;
    // Whether a change of key on core may have replaced objects along the
    // path.
    bool changeMovesLinks(const ObservableCore *core, const QString &key);
    void wire();
    void deliver(const KeyValueChange &change);

private:
    static void collect(Observable &object, const QString &path, std::vector<Target> &targets, QSet<QString> &visited,
                        std::vector<ObservablePtr> &keepAlive, int depth);
    static void addTarget(std::vector<Target> &targets, const CorePtr &core, const QString &key, bool intermediate);
    static void unlink(const std::vector<Installed> &links);
};

void KeyPathObservation::cancel()
{
    gate.close();
    std::vector<Installed> links;
    {
        std::lock_guard lock(wiringMutex);
        ended = true;
        links.swap(installed);
    }
    unlink(links);
}

bool KeyPathObservation::isActive() const
{
    if (!gate.isOpen())
        return false;
    const CorePtr core = root.lock();
    if (!core)
        return false;
    std::lock_guard lock(core->mutex);
    return core->object != nullptr;
}

Observable *KeyPathObservation::rootObject() const
{
    const CorePtr core = root.lock();
    if (!core)
        return nullptr;
    std::lock_guard lock(core->mutex);
    return core->object;
}

QVariant KeyPathObservation::currentValue() const
{
    const Observable *object = rootObject();
    return object ? object->valueForKeyPath(keyPath) : QVariant();
}

bool KeyPathObservation::changeMovesLinks(const ObservableCore *core, const QString &key)
{
    std::lock_guard lock(wiringMutex);
    if (installed.size() < 2)
        return false;
    return std::any_of(installed.begin(), installed.end(), [&](const Installed &link) {
        return link.intermediate && link.key == key && link.core.lock().get() == core;
    });
}

void KeyPathObservation::addTarget(std::vector<Target> &targets, const CorePtr &core, const QString &key,
                                   bool intermediate)
{
    const auto known = std::find_if(targets.begin(), targets.end(),
                                    [&](const Target &t) { return t.core == core && t.key == key; });
    if (known == targets.end())
        targets.push_back({core, key, intermediate});
    else
        known->intermediate = known->intermediate || intermediate;
}

void KeyPathObservation::collect(Observable &object, const QString &path, std::vector<Target> &targets,
                                 QSet<QString> &visited, std::vector<ObservablePtr> &keepAlive, int depth)
{
    if (depth > kMaxDependencyDepth)
        return;
    const CorePtr &core = ObservableAccess::core(object);
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    const QString key = dot < 0 ? path : path.left(dot);
    const QStringList dependencies = object.keyPathsForValuesAffectingValueForKey(key);
    // A plain key that nothing affects leads nowhere: adding its target again
    // changes nothing, so it needs no visit record (most observations are
    // of such keys).
    if (dot < 0 && dependencies.isEmpty()) {
        addTarget(targets, core, key, false);
        return;
    }
    const QString visit = QString::number(reinterpret_cast<quintptr>(core.get())) + QLatin1Char(':') + path;
    if (visited.contains(visit))
        return;
    visited.insert(visit);

    addTarget(targets, core, key, dot >= 0);
    for (const QString &dependency : dependencies)
        collect(object, dependency, targets, visited, keepAlive, depth + 1);
    if (dot < 0)
        return;
    const QVariant value = object.valueForKey(key);
    if (value.metaType() == QMetaType::fromType<ObservablePtr>())
        keepAlive.push_back(value.value<ObservablePtr>());
    if (Observable *next = Observable::observableFromValue(value))
        collect(*next, path.mid(dot + 1), targets, visited, keepAlive, depth + 1);
}

void KeyPathObservation::wire()
{
    std::vector<Target> targets;
    std::vector<ObservablePtr> keepAlive;
    Observable *const object = rootObject();
    if (object) {
        QSet<QString> visited;
        collect(*object, keyPath, targets, visited, keepAlive, 0);
    }

    std::vector<Installed> previous;
    {
        std::lock_guard lock(wiringMutex);
        if (ended)
            return;
        // Most changes leave the path's objects as they were: the links in
        // place then stay, instead of being made again.
        const bool unchanged = installed.size() == targets.size()
                               && std::equal(installed.begin(), installed.end(), targets.begin(),
                                             [](const Installed &link, const Target &target) {
                                                 return link.key == target.key
                                                        && link.intermediate == target.intermediate
                                                        && !link.core.owner_before(target.core)
                                                        && !target.core.owner_before(link.core) && !link.core.expired();
                                             });
        if (unchanged)
            return;
        previous.swap(installed);
        for (const Target &target : targets) {
            auto link = std::make_shared<ObservableCore::Link>();
            link->observation = weak_from_this();
            // Only a batch asks this, and a group's observation wants no
            // value in a batch.
            link->wantsValueBefore = !group
                                     && (options.testFlag(ObservingOption::Old)
                                         || options.testFlag(ObservingOption::Prior));
            // The root outlives the link: its end ends this observation,
            // which takes the link away.
            if (group && !target.intermediate)
                link->listing = ObservableCore::GroupListing {this, group, object, keyPath, context};
            {
                std::lock_guard coreLock(target.core->mutex);
                if (!target.core->object)
                    continue;
                target.core->addLink(target.key, link);
            }
            installed.push_back({target.core, target.key, link, target.intermediate});
        }
        followsIntermediates.store(
            std::any_of(installed.begin(), installed.end(), [](const Installed &entry) { return entry.intermediate; }),
            std::memory_order_release);
    }
    unlink(previous);
}

void KeyPathObservation::unlink(const std::vector<Installed> &links)
{
    for (const Installed &entry : links) {
        const CorePtr core = entry.core.lock();
        if (!core)
            continue;
        std::lock_guard lock(core->mutex);
        core->removeLink(entry.key, entry.link);
    }
}

void KeyPathObservation::deliver(const KeyValueChange &change)
{
    gate.run([&] { callback(change); });
}

// Calls the observer now, or hands the call to this thread's sink.
void deliverOrHandOver(const std::shared_ptr<KeyPathObservation> &observation, KeyValueChange change)
{
    if (const Observable::ObserverCallSink sink = t_observerCallSink) {
        sink([observation, change = std::move(change)] { observation->deliver(change); });
        return;
    }
    observation->deliver(change);
}

// What this thread's batches hold for their end (see Observable::ChangeBatch),
// in the order reached: a change of an object's key whose observations are
// looked up at the end (`observation` null), or an observation to tell with
// the value it had before (captured at its first change).
struct BatchEntry
{
    CorePtr core;
    QString key;
    std::shared_ptr<KeyPathObservation> observation;
    QVariant oldValue;
};
struct ChangeBatchState
{
    int depth = 0;
    std::vector<BatchEntry> entries;
    // The observations among `entries`.
    std::unordered_set<const KeyPathObservation *> held;
    // Emptied lists kept for the next batch of this thread, so that a batch
    // as large as the last one allocates no list; freed when the thread
    // ends (none are kept after that).
    std::vector<BatchEntry> spareEntries;
    std::vector<std::pair<std::shared_ptr<KeyPathObservation>, QVariant>> spareCalls;
    std::vector<const void *> spareListed;
    bool threadEnding = false;
};
// Never freed, as t_openAnnouncements.
thread_local ChangeBatchState &t_changeBatch = *new ChangeBatchState;

// Keeps an emptied list as the thread's spare when it is the larger.
template <class List> void keepAsSpare(List &list, List &spare)
{
    struct FreedAtThreadEnd
    {
        ~FreedAtThreadEnd()
        {
            t_changeBatch.threadEnding = true;
            t_changeBatch.spareEntries = {};
            t_changeBatch.spareCalls = {};
            t_changeBatch.spareListed = {};
        }
    };
    if (t_changeBatch.threadEnding)
        return;
    static thread_local FreedAtThreadEnd freedAtThreadEnd;
    list.clear();
    if (list.capacity() > spare.capacity())
        spare.swap(list);
}

bool inChangeBatch() { return t_changeBatch.depth > 0; }

// Notes a change of `key` on `core` for the end of this thread's batch.
void noteBatchedChange(const CorePtr &core, const QString &key)
{
    std::vector<BatchEntry> &entries = t_changeBatch.entries;
    // A change nested in a change of the same object and key (or made again
    // at once) is noted once.
    if (!entries.empty() && !entries.back().observation && entries.back().core == core && entries.back().key == key)
        return;
    entries.push_back({core, key, nullptr, {}});
}

// Holds the call of an observation for the end of this thread's batch; one
// already held keeps the value from before its first change.
void holdForBatch(const std::shared_ptr<KeyPathObservation> &observation, QVariant oldValue)
{
    if (!t_changeBatch.held.insert(observation.get()).second)
        return;
    t_changeBatch.entries.push_back({nullptr, {}, observation, std::move(oldValue)});
}

bool heldByBatch(const KeyPathObservation *observation)
{
    return inChangeBatch() && t_changeBatch.held.count(observation) != 0;
}

// Tells an observation of a change ended now (with `oldValue` from before
// it), or hands the call to this thread's sink.
void tellEnded(const std::shared_ptr<KeyPathObservation> &observation, QVariant oldValue)
{
    KeyValueChange change;
    change.object = observation->rootObject();
    change.keyPath = observation->keyPath;
    change.oldValue = std::move(oldValue);
    if (observation->options.testFlag(ObservingOption::New) && change.object)
        change.newValue = change.object->valueForKeyPath(observation->keyPath);
    deliverOrHandOver(observation, std::move(change));
}

} // namespace detail

struct ObserverGroup::State
{
    Callback callback;
    CallbackGate gate;
};

namespace detail {

// Calls a group with the changes of its observations a batch reached, or
// hands the call to this thread's sink.
void tellGroup(const ObserverGroupPtr &group, std::vector<ObserverGroup::Change> changes)
{
    auto call = [group, changes = std::move(changes)] {
        auto &state = ObservableAccess::state(*group);
        state.gate.run([&] { state.callback(changes); });
    };
    if (const Observable::ObserverCallSink sink = t_observerCallSink) {
        sink(std::move(call));
        return;
    }
    call();
}

// The observations a batch's end has listed for their groups, by identity:
// each is listed once, at its first listing, without sorting the listings.
// An open-addressed table of pointers, its room taken from the thread's
// spare and given back.
class ListedObservations
{
public:
    ListedObservations(std::vector<const void *> &spare, std::size_t expected)
        : m_slots(std::exchange(spare, {}))
    {
        resize(expected * 2);
    }
    ListedObservations(const ListedObservations &) = delete;
    ListedObservations &operator=(const ListedObservations &) = delete;
    std::vector<const void *> &table() { return m_slots; }

    // True when `id` was not listed yet.
    bool add(const void *id)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        for (std::size_t at = slotOf(id);; at = (at + 1) & m_mask) {
            if (m_slots[at] == id)
                return false;
            if (!m_slots[at]) {
                m_slots[at] = id;
                ++m_count;
                return true;
            }
        }
    }

private:
    void resize(std::size_t wanted)
    {
        std::size_t size = 64;
        m_bits = 6;
        while (size < wanted) {
            size *= 2;
            ++m_bits;
        }
        m_slots.assign(size, nullptr);
        m_mask = size - 1;
        m_count = 0;
    }
    void grow()
    {
        std::vector<const void *> old = std::move(m_slots);
        resize(old.size() * 2);
        for (const void *id : old) {
            if (id)
                add(id);
        }
    }
    std::size_t slotOf(const void *id) const
    {
        return std::size_t((quint64(reinterpret_cast<quintptr>(id)) * 0x9E3779B97F4A7C15ull) >> (64 - m_bits));
    }
    std::vector<const void *> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
    unsigned m_bits = 0;
};

// Tells each observation held by a batch once, in the order reached; the
// observations of a noted change are looked up now, and their links made
// again where the change may have replaced objects along their paths.
// Answers the first exception an observer threw; the others are still told.
std::exception_ptr tellBatch(std::vector<BatchEntry> &entries)
{
    // Taken from the thread's spare (an observer's own batch, ending inside
    // this one, finds none and makes its own).
    std::vector<std::pair<std::shared_ptr<KeyPathObservation>, QVariant>> calls = std::exchange(
        t_changeBatch.spareCalls, {});
    calls.reserve(entries.size());
    // The groups reached, in the order first reached, each with its list,
    // made as their observations are reached (the listings of an object's
    // keys copied under its mutex, so no reference to its links is taken).
    std::vector<std::pair<ObserverGroupPtr, std::vector<ObserverGroup::Change>>> groups;
    std::size_t lastGroup = 0;
    ListedObservations listed(t_changeBatch.spareListed, entries.size());
    auto list = [&](const ObserverGroupPtr &group, const KeyPathObservation *observation, Observable *root,
                    const QString &keyPath, const std::weak_ptr<void> &context) {
        if (!listed.add(observation) || !root)
            return;
        if (lastGroup >= groups.size() || groups[lastGroup].first != group) {
            lastGroup = std::size_t(
                std::find_if(groups.begin(), groups.end(), [&](const auto &entry) { return entry.first == group; })
                - groups.begin());
            if (lastGroup == groups.size()) {
                groups.emplace_back(group, std::vector<ObserverGroup::Change>());
                groups.back().second.reserve(entries.size());
            }
        }
        groups[lastGroup].second.push_back({root, keyPath, context});
    };
    auto reach = [&](std::shared_ptr<KeyPathObservation> observation, QVariant oldValue) {
        if (!observation->group) {
            calls.emplace_back(std::move(observation), std::move(oldValue));
            return;
        }
        if (!observation->gate.isOpen())
            return;
        list(observation->group, observation.get(), observation->rootObject(), observation->keyPath,
             observation->context);
    };
    // The noted changes of one object that follow one another (an object
    // changing several keys) are looked up together: the end of its run.
    const auto runEnd = [&](std::size_t at) {
        std::size_t end = at + 1;
        while (end < entries.size() && !entries[end].observation && entries[end].core == entries[at].core)
            ++end;
        return end;
    };
    // A large batch reaches thousands of objects, each first read here: the
    // cores a few entries on are fetched while this one is read, and
    // nearer, the links records of their noted keys (looked up under their
    // mutexes, fetched, and read only in their turn).
    constexpr std::size_t kCoresAhead = 12;
    constexpr std::size_t kLinksAhead = 6;
    std::size_t linksFetched = 0;
    const auto fetchLinksBefore = [&](std::size_t limit) {
        while (linksFetched < std::min(limit, entries.size())) {
            const BatchEntry &ahead = entries[linksFetched];
            if (ahead.observation) {
                ++linksFetched;
                continue;
            }
            const std::size_t end = runEnd(linksFetched);
            {
                std::lock_guard lock(ahead.core->mutex);
                if (ahead.core->object) {
                    for (std::size_t k = linksFetched; k < end; ++k) {
                        if (const auto &links = ahead.core->linksForBatch(entries[k].key))
                            links->prefetchForBatch();
                    }
                }
            }
            linksFetched = end;
        }
    };
    for (std::size_t i = 0; i < entries.size();) {
        BatchEntry &entry = entries[i];
        if (i + kCoresAhead < entries.size()) {
            if (const ObservableCore *ahead = entries[i + kCoresAhead].core.get())
                ahead->prefetchStart();
        }
        fetchLinksBefore(i + kLinksAhead);
        if (entry.observation) {
            reach(std::move(entry.observation), std::move(entry.oldValue));
            ++i;
            continue;
        }
        // An object's run of keys is looked up under one hold of its mutex;
        // a key whose links call observers one by one has them called after
        // the hold (they may make links again).
        const std::size_t end = runEnd(i);
        ObservableCore &core = *entry.core;
        for (std::size_t k = i; k < end;) {
            std::shared_ptr<const ObservableCore::KeyLinks> oneByOne;
            std::size_t oneByOneAt = k;
            {
                std::lock_guard lock(core.mutex);
                if (!core.object)
                    break;
                for (; k < end && !oneByOne; ++k) {
                    const auto &links = core.linksForBatch(entries[k].key);
                    if (!links)
                        continue;
                    for (const auto &listing : links->listed)
                        list(listing.group, listing.observation, listing.root, listing.keyPath, listing.context);
                    if (!links->unlisted.empty()) {
                        oneByOne = links;
                        oneByOneAt = k;
                    }
                }
            }
            if (!oneByOne)
                continue;
            for (const auto &link : oneByOne->unlisted) {
                auto observation = link->observation.lock();
                if (!observation)
                    continue;
                if (observation->followsIntermediates.load(std::memory_order_acquire)
                    && observation->changeMovesLinks(&core, entries[oneByOneAt].key))
                    observation->wire();
                reach(std::move(observation), QVariant());
            }
        }
        // Let go while the core is at hand, not when the list is emptied.
        for (std::size_t k = i; k < end; ++k)
            entries[k].core.reset();
        i = end;
    }
    keepAsSpare(listed.table(), t_changeBatch.spareListed);
    // Each observation is told at its first call: the later ones are left
    // out (sorted by observation, then by place).
    {
        std::vector<std::pair<const KeyPathObservation *, std::size_t>> places;
        places.reserve(calls.size());
        for (std::size_t i = 0; i < calls.size(); ++i)
            places.emplace_back(calls[i].first.get(), i);
        std::sort(places.begin(), places.end());
        for (std::size_t i = 1; i < places.size(); ++i) {
            if (places[i].first == places[i - 1].first)
                calls[places[i].second].first.reset();
        }
    }

    std::exception_ptr first;
    for (auto &[observation, oldValue] : calls) {
        if (!observation || !observation->gate.isOpen())
            continue;
        try {
            tellEnded(observation, std::move(oldValue));
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    keepAsSpare(calls, t_changeBatch.spareCalls);
    for (auto &[group, changes] : groups) {
        try {
            tellGroup(group, std::move(changes));
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    return first;
}

} // namespace detail

using detail::KeyPathObservation;
using detail::ObservableCore;
using detail::t_openAnnouncements;

namespace {

std::shared_ptr<KeyPathObservation> makeObservation(const detail::CorePtr &core, const QString &keyPath,
                                                    ObservingOptions options, KeyValueObserver callback,
                                                    const void *observerIdentity, ObserverGroupPtr group = nullptr,
                                                    std::weak_ptr<void> context = {})
{
    auto observation = std::make_shared<KeyPathObservation>();
    observation->group = std::move(group);
    observation->context = std::move(context);
    observation->root = core;
    observation->keyPath = keyPath;
    observation->options = options;
    observation->callback = std::move(callback);
    observation->observerIdentity = observerIdentity;
    return observation;
}

void start(Observable &object, const std::shared_ptr<KeyPathObservation> &observation)
{
    observation->wire();
    if (!observation->options.testFlag(ObservingOption::Initial))
        return;
    KeyValueChange change;
    change.object = &object;
    change.keyPath = observation->keyPath;
    if (observation->options.testFlag(ObservingOption::New))
        change.newValue = observation->currentValue();
    observation->deliver(change);
}

} // namespace

Observable::Observable()
    : m_core(std::make_shared<ObservableCore>(this))
{}

Observable::~Observable()
{
    QHash<QString, std::shared_ptr<const ObservableCore::KeyLinks>> links;
    std::vector<std::shared_ptr<KeyPathObservation>> held;
    {
        std::lock_guard lock(m_core->mutex);
        m_core->object = nullptr;
        links.swap(m_core->links);
        m_core->forgetRecentLookups();
        m_linkedKeys.store(0, std::memory_order_release);
        held.swap(m_core->heldForObservers);
    }
    // Observations rooted here end; those that only pass through here keep
    // their other links and drop these with this object.
    for (const auto &list : std::as_const(links)) {
        for (const auto &link : list->links) {
            const auto observation = link->observation.lock();
            if (observation && observation->root.lock() == m_core)
                observation->cancel();
        }
    }
    for (const auto &observation : held)
        observation->cancel();
}

void Observable::willChange(const QString &key)
{
    ObservableCore &ownCore = *m_core;
    if (detail::OpenAnnouncement *open = detail::findOpenAnnouncement(ownCore, key)) {
        ++open->nesting;
        return;
    }
    t_openAnnouncements.push_back({&ownCore, ownCore.serial, key, 1, {}, {}});
    announcingChange(key, true);
    const quint64 bit = ObservableCore::keyBit(key);
    if (!isObserved() || !(ownCore.linkedKeyBits.load(std::memory_order_acquire) & bit))
        return;
    // Inside a batch a key nobody wants the old value of is only noted: its
    // observers are looked up when the batch ends.
    if (detail::inChangeBatch() && !(ownCore.valueBeforeKeyBits.load(std::memory_order_acquire) & bit)) {
        if (detail::OpenAnnouncement *open = detail::findOpenAnnouncement(ownCore, key))
            open->onlyNoted = true;
        return;
    }

    // Held locally: an observer may destroy this object from its callback.
    const auto core = m_core;
    // The key's observations, taken under the mutex (released after it: the
    // last reference to one may go with them).
    QVarLengthArray<std::shared_ptr<KeyPathObservation>, 8> reached;
    {
        std::lock_guard lock(core->mutex);
        const auto it = core->links.constFind(key);
        if (it == core->links.constEnd())
            return;
        for (const auto &link : it.value()->links) {
            if (auto observation = link->observation.lock())
                reached.push_back(std::move(observation));
        }
    }

    std::vector<ObservableCore::Captured> captured;
    for (auto &observation : reached) {
        if (!observation->gate.isOpen())
            continue;
        const bool seen = std::any_of(captured.begin(), captured.end(),
                                      [&](const auto &c) { return c.observation == observation; });
        if (seen)
            continue;
        // Changes announced inside one another tell each observer once,
        // when the first of them to reach it ends: with the value from
        // before all of them and the value after all of them.
        if (detail::findCapture(observation.get(), false)) {
            captured.push_back({std::move(observation), {}, true});
            continue;
        }
        // Told once at the end of this thread's batch, from the value
        // before the change that reached it first (a group's observation
        // with no value).
        if (detail::heldByBatch(observation.get()) || (observation->group && detail::inChangeBatch())) {
            captured.push_back({std::move(observation), {}, false});
            continue;
        }
        QVariant oldValue;
        if (observation->options.testFlag(ObservingOption::Old))
            oldValue = observation->currentValue();
        if (observation->options.testFlag(ObservingOption::Prior)) {
            KeyValueChange prior;
            prior.object = observation->rootObject();
            prior.keyPath = observation->keyPath;
            prior.oldValue = oldValue;
            prior.isPrior = true;
            detail::deliverOrHandOver(observation, std::move(prior));
        }
        captured.push_back({std::move(observation), std::move(oldValue), false});
    }

    // A prior callback may have announced other changes meanwhile: the list
    // is searched again.
    if (!captured.empty()) {
        if (detail::OpenAnnouncement *open = detail::findOpenAnnouncement(*core, key)) {
            open->captured = std::move(captured);
            open->alive = core;
        }
    }
}

void Observable::didChange(const QString &key)
{
    detail::OpenAnnouncement *open = detail::findOpenAnnouncement(*m_core, key);
    if (!open) {
        qWarning().noquote() << QStringLiteral("didChange(\"%1\") on %2 without a matching willChange on this thread")
                                    .arg(key, className(*this));
        return;
    }
    if (--open->nesting > 0)
        return;
    std::vector<ObservableCore::Captured> captured = std::move(open->captured);
    const bool onlyNoted = open->onlyNoted;
    t_openAnnouncements.erase(t_openAnnouncements.begin() + (open - t_openAnnouncements.data()));
    // Held locally when observers are called: one may destroy this object.
    const auto core = captured.empty() && !onlyNoted ? nullptr : m_core;
    announcingChange(key, false);

    if (onlyNoted) {
        if (detail::inChangeBatch()) {
            detail::noteBatchedChange(core, key);
            return;
        }
        // The batch ended while this change was open: told now, as a change
        // whose old value nobody asked for.
        std::vector<detail::BatchEntry> change {{core, key, nullptr, {}}};
        if (const std::exception_ptr failure = detail::tellBatch(change))
            std::rethrow_exception(failure);
        return;
    }

    for (const auto &entry : captured) {
        const auto &observation = entry.observation;
        if (!observation->gate.isOpen())
            continue;
        if (observation->followsIntermediates.load(std::memory_order_acquire)
            && observation->changeMovesLinks(core.get(), key))
            observation->wire();
        // Told by the earlier announcement still open (unless that one's
        // object went while it was open).
        if (entry.heldByEarlier && detail::findCapture(observation.get(), false))
            continue;
        // A later announcement still open reaches it too: that one tells it
        // when it ends, from the value before this one.
        if (ObservableCore::Captured *later = detail::findCapture(observation.get(), true)) {
            later->heldByEarlier = false;
            later->oldValue = entry.oldValue;
            continue;
        }
        if (detail::inChangeBatch())
            detail::holdForBatch(observation, entry.oldValue);
        else
            detail::tellEnded(observation, entry.oldValue);
    }
}

Observable::ChangeBatch::ChangeBatch()
    : m_exceptionsAtStart(std::uncaught_exceptions())
{
    ++detail::t_changeBatch.depth;
}

Observable::ChangeBatch::~ChangeBatch() noexcept(false)
{
    detail::ChangeBatchState &batch = detail::t_changeBatch;
    if (--batch.depth > 0)
        return;
    // Observers told here may change objects again: outside any batch now,
    // they are told at once.
    std::exception_ptr first;
    while (!batch.entries.empty()) {
        std::vector<detail::BatchEntry> entries = std::exchange(batch.entries, std::move(batch.spareEntries));
        batch.spareEntries = {};
        batch.held.clear();
        if (std::exception_ptr failure = detail::tellBatch(entries); failure && !first)
            first = failure;
        detail::keepAsSpare(entries, batch.spareEntries);
    }
    if (first && std::uncaught_exceptions() == m_exceptionsAtStart)
        std::rethrow_exception(first);
}

bool Observable::canNoteChangesInBatch(const QStringList &keys) const
{
    if (!detail::inChangeBatch())
        return false;
    if (!isObserved())
        return true;
    const ObservableCore &ownCore = *m_core;
    const quint64 valueBefore = ownCore.valueBeforeKeyBits.load(std::memory_order_acquire);
    const bool anyOpen = !t_openAnnouncements.empty();
    return std::none_of(keys.begin(), keys.end(), [&](const QString &key) {
        return (valueBefore & ObservableCore::keyBit(key)) || (anyOpen && detail::findOpenAnnouncement(ownCore, key));
    });
}

void Observable::noteChangesInBatch(const QStringList &keys)
{
    if (!isObserved())
        return;
    const quint64 linked = m_core->linkedKeyBits.load(std::memory_order_acquire);
    if (detail::inChangeBatch()) {
        for (const QString &key : keys) {
            if (linked & ObservableCore::keyBit(key))
                detail::noteBatchedChange(m_core, key);
        }
        return;
    }
    // The batch ended since the caller asked: told now, as announcements
    // whose old values nobody asked for.
    std::vector<detail::BatchEntry> changes;
    for (const QString &key : keys) {
        if (linked & ObservableCore::keyBit(key))
            changes.push_back({m_core, key, nullptr, {}});
    }
    if (const std::exception_ptr failure = detail::tellBatch(changes))
        std::rethrow_exception(failure);
}

Observable::ObserverCallSink Observable::setObserverCallSink(ObserverCallSink sink)
{
    return std::exchange(detail::t_observerCallSink, sink);
}

void Observable::announcingChange(const QString &, bool) {}

bool Observable::isObserved() const { return m_linkedKeys.load(std::memory_order_acquire) > 0; }

ObservationToken Observable::observe(const QString &keyPath, ObservingOptions options, KeyValueObserver observer)
{
    auto observation = makeObservation(m_core, keyPath, options, std::move(observer), nullptr);
    start(*this, observation);
    return ObservationToken(observation);
}

ObservationToken Observable::observe(const QString &keyPath, ObservingOptions options, KeyValueObserver observer,
                                     const ObserverGroupPtr &group, std::weak_ptr<void> context)
{
    auto observation = makeObservation(m_core, keyPath, options, std::move(observer), nullptr, group,
                                       std::move(context));
    start(*this, observation);
    return ObservationToken(observation);
}

void Observable::addObserver(const void *observer, const QString &keyPath, ObservingOptions options,
                             KeyValueObserver callback)
{
    addObserver(observer, keyPath, options, std::move(callback), nullptr);
}

void Observable::addObserver(const void *observer, const QString &keyPath, ObservingOptions options,
                             KeyValueObserver callback, const ObserverGroupPtr &group, std::weak_ptr<void> context)
{
    auto observation = makeObservation(m_core, keyPath, options, std::move(callback), observer, group,
                                       std::move(context));
    {
        std::lock_guard lock(m_core->mutex);
        m_core->heldForObservers.push_back(observation);
    }
    start(*this, observation);
}

void Observable::removeObserver(const void *observer, const QString &keyPath)
{
    std::vector<std::shared_ptr<KeyPathObservation>> removed;
    {
        std::lock_guard lock(m_core->mutex);
        auto &held = m_core->heldForObservers;
        auto matches = [&](const auto &o) { return o->observerIdentity == observer && o->keyPath == keyPath; };
        std::copy_if(held.begin(), held.end(), std::back_inserter(removed), matches);
        held.erase(std::remove_if(held.begin(), held.end(), matches), held.end());
    }
    for (const auto &observation : removed)
        observation->cancel();
}

void Observable::removeObserver(const void *observer)
{
    std::vector<std::shared_ptr<KeyPathObservation>> removed;
    {
        std::lock_guard lock(m_core->mutex);
        auto &held = m_core->heldForObservers;
        auto matches = [&](const auto &o) { return o->observerIdentity == observer; };
        std::copy_if(held.begin(), held.end(), std::back_inserter(removed), matches);
        held.erase(std::remove_if(held.begin(), held.end(), matches), held.end());
    }
    for (const auto &observation : removed)
        observation->cancel();
}

QVariant Observable::valueForKey(const QString &key, ErrorPtr *error) const
{
    if (const PropertyTable *table = propertyTable()) {
        if (const auto *property = table->find(key))
            return property->get(*this);
    }
    undefinedKey(key, error);
    return {};
}

bool Observable::setValueForKey(const QVariant &value, const QString &key, ErrorPtr *error)
{
    const PropertyTable *table = propertyTable();
    const auto *property = table ? table->find(key) : nullptr;
    if (!property)
        return undefinedKey(key, error);
    if (!property->set)
        return report(error, kKeyValueReadOnlyKeyError,
                      QStringLiteral("The key \"%1\" of %2 is read-only").arg(key, className(*this)), true);
    QVariant converted = value;
    QString problem;
    if (property->convert && !property->convert(converted, &problem))
        return report(error, kKeyValueInvalidValueError,
                      QStringLiteral("Cannot set the key \"%1\" of %2: %3").arg(key, className(*this), problem), true);

    struct Announcement
    {
        Observable &object;
        const QString &key;
        Announcement(Observable &o, const QString &k)
            : object(o)
            , key(k)
        {
            object.willChange(key);
        }
        ~Announcement() { object.didChange(key); }
    } announcement(*this, key);
    property->set(*this, converted);
    return true;
}

QVariant Observable::valueForKeyPath(const QString &keyPath, ErrorPtr *error) const
{
    if (!keyPath.contains(QLatin1Char('.')))
        return valueForKey(keyPath, error);
    const QStringList keys = keyPath.split(QLatin1Char('.'));
    QVariant value = valueForKey(keys.first(), error);
    ObservablePtr holder; // keeps a shared intermediate alive while it is read
    for (qsizetype i = 1; i < keys.size(); ++i) {
        if (!value.isValid())
            return {};
        if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
            value = value.toMap().value(keys[i]);
            continue;
        }
        if (value.metaType() == QMetaType::fromType<ObservablePtr>())
            holder = value.value<ObservablePtr>();
        const Observable *next = observableFromValue(value);
        if (!next) {
            if (value.metaType() == QMetaType::fromType<ObservablePtr>())
                return {}; // a null object: nil
            report(error, kKeyValueNotTraversableError,
                   QStringLiteral("The key path \"%1\" of %2 goes through a value of type %3, which has no keys")
                       .arg(keyPath, className(*this), QString::fromUtf8(value.metaType().name())),
                   true);
            return {};
        }
        value = next->valueForKey(keys[i], error);
    }
    return value;
}

namespace {

// The object that holds the last key of a key path, or null with *error.
Observable *ownerOfLastKey(Observable &start, const QStringList &keys, const QString &keyPath, ObservablePtr &holder,
                           ErrorPtr *error)
{
    Observable *object = &start;
    for (qsizetype i = 0; i + 1 < keys.size(); ++i) {
        ErrorPtr readError;
        const QVariant value = object->valueForKey(keys[i], &readError);
        if (readError) {
            report(error, readError->code(), readError->localizedDescription(), true);
            return nullptr;
        }
        if (value.metaType() == QMetaType::fromType<ObservablePtr>())
            holder = value.value<ObservablePtr>();
        object = Observable::observableFromValue(value);
        if (!object) {
            const bool nil = !value.isValid() || value.metaType() == QMetaType::fromType<ObservablePtr>()
                             || value.metaType() == QMetaType::fromType<Observable *>();
            report(error, nil ? kKeyValueNilIntermediateError : kKeyValueNotTraversableError,
                   nil ? QStringLiteral("The key path \"%1\" has no object at \"%2\"").arg(keyPath, keys[i])
                       : QStringLiteral("The key path \"%1\" goes through \"%2\", which is not an object")
                             .arg(keyPath, keys[i]),
                   !nil);
            return nullptr;
        }
    }
    return object;
}

} // namespace

bool Observable::setValueForKeyPath(const QVariant &value, const QString &keyPath, ErrorPtr *error)
{
    const QStringList keys = keyPath.split(QLatin1Char('.'));
    ObservablePtr holder;
    Observable *owner = ownerOfLastKey(*this, keys, keyPath, holder, error);
    return owner && owner->setValueForKey(value, keys.last(), error);
}

bool Observable::validateValueForKey(QVariant &ioValue, const QString &key, ErrorPtr *error) const
{
    const PropertyTable *table = propertyTable();
    const auto *check = table ? table->findValidator(key) : nullptr;
    if (!check)
        return true;
    ErrorPtr refusal;
    if ((*check)(*this, ioValue, &refusal))
        return true;
    if (!refusal)
        refusal = Error::make(kKeyValueCodingErrorDomain, kKeyValueValidationError,
                              QStringLiteral("The value for the key \"%1\" is not valid").arg(key));
    return fail(error, refusal);
}

bool Observable::validateValueForKeyPath(QVariant &ioValue, const QString &keyPath, ErrorPtr *error) const
{
    const QStringList keys = keyPath.split(QLatin1Char('.'));
    ObservablePtr holder;
    Observable *owner = ownerOfLastKey(const_cast<Observable &>(*this), keys, keyPath, holder, error);
    return owner && owner->validateValueForKey(ioValue, keys.last(), error);
}

QStringList Observable::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    const PropertyTable *table = propertyTable();
    const QStringList *dependencies = table ? table->dependencies(key) : nullptr;
    return dependencies ? *dependencies : QStringList();
}

Observable *Observable::observableFromValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<ObservablePtr>())
        return value.value<ObservablePtr>().get();
    if (value.metaType() == QMetaType::fromType<Observable *>())
        return value.value<Observable *>();
    return nullptr;
}

const PropertyTable *Observable::propertyTable() const { return nullptr; }

ObserverGroup::ObserverGroup(Callback callback)
    : m_state(std::make_unique<State>())
{
    m_state->callback = std::move(callback);
}

ObserverGroup::~ObserverGroup() = default;

ObserverGroupPtr ObserverGroup::make(Callback callback)
{
    return ObserverGroupPtr(new ObserverGroup(std::move(callback)));
}

void ObserverGroup::close() { m_state->gate.close(); }

bool Observable::undefinedKey(const QString &key, ErrorPtr *error) const
{
    return report(error, kKeyValueUndefinedKeyError, QStringLiteral("%1 has no key \"%2\"").arg(className(*this), key),
                  true);
}

} // namespace plat
