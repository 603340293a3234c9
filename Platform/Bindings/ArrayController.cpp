#include "Platform/Bindings/ArrayController.h"

#include <algorithm>

namespace plat {

struct ArrayController::Watcher
{
    Callback callback;
};

// One observation of a key path on every selected object, shared by every
// watcher of that key path (a text field and its stepper, the components
// of one vector): a change calls each of them, in the order they came.
struct ArrayController::Channel
{
    QString keyPath;
    std::vector<ObservationToken> tokens;
    std::vector<std::weak_ptr<Watcher>> watchers;
};

namespace {

class WatcherRegistration : public ObservationToken::Registration
{
public:
    WatcherRegistration(std::function<void()> remove, std::weak_ptr<char> alive)
        : m_remove(std::move(remove))
        , m_alive(std::move(alive))
    {}
    void cancel() override
    {
        if (std::function<void()> remove = std::exchange(m_remove, {}); remove && m_alive.lock())
            remove();
    }
    bool isActive() const override { return m_remove && !m_alive.expired(); }

private:
    std::function<void()> m_remove;
    std::weak_ptr<char> m_alive;
};

} // namespace

ArrayController::ArrayController(QString objectClassName)
    : m_objectClassName(std::move(objectClassName))
{}

ArrayController::~ArrayController() = default;

QVariant ArrayController::marker(SelectionMarker::Kind kind) { return QVariant::fromValue(SelectionMarker {kind}); }

std::optional<SelectionMarker::Kind> ArrayController::markerKind(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<SelectionMarker>())
        return std::nullopt;
    return value.value<SelectionMarker>().kind;
}

void ArrayController::setContent(std::vector<ObservablePtr> objects)
{
    m_content = std::move(objects);
    if (m_selectsInsertedObjects)
        m_selection = m_content;
    else
        std::erase_if(m_selection, [this](const ObservablePtr &o) {
            return std::find(m_content.begin(), m_content.end(), o) == m_content.end();
        });
    selectionChanged();
}

void ArrayController::removeAllArrangedObjects()
{
    m_content.clear();
    m_selection.clear();
    selectionChanged();
}

void ArrayController::setSelectedObjects(const std::vector<ObservablePtr> &objects)
{
    m_selection.clear();
    for (const ObservablePtr &object : objects)
        if (std::find(m_content.begin(), m_content.end(), object) != m_content.end())
            m_selection.push_back(object);
    selectionChanged();
}

QVariant ArrayController::value(const QString &keyPath) const
{
    if (m_selection.empty())
        return marker(SelectionMarker::None);
    QVariant common;
    bool first = true;
    for (const ObservablePtr &object : m_selection) {
        ErrorPtr error;
        const QVariant value = read(*object, keyPath, &error);
        if (error)
            return marker(SelectionMarker::NotApplicable);
        if (first) {
            common = value;
            first = false;
        } else if (value != common) {
            return marker(SelectionMarker::Multiple);
        }
    }
    return common;
}

bool ArrayController::setValue(const QVariant &value, const QString &keyPath, ErrorPtr *error)
{
    if (m_selection.empty()) {
        if (error)
            *error = Error::make(kKeyValueCodingErrorDomain, kKeyValueNilIntermediateError,
                                 QStringLiteral("Nothing is selected."));
        return false;
    }
    // Every object checks the value before any is changed; an object may
    // adjust it (a limit), and the adjusted value is what all of them get.
    QVariant checked = value;
    const bool custom = accessHandles(keyPath);
    if (!custom)
        for (const ObservablePtr &object : m_selection)
            if (!object->validateValueForKeyPath(checked, keyPath, error))
                return false;
    // A copy: writing may change the selection through an observer.
    const std::vector<ObservablePtr> targets = m_selection;
    bool allWritten = true;
    for (const ObservablePtr &object : targets)
        allWritten = (custom ? m_access.set(*object, checked, keyPath, error)
                             : object->setValueForKeyPath(checked, keyPath, error))
                     && allWritten;
    return allWritten;
}

QVariant ArrayController::read(const Observable &object, const QString &keyPath, ErrorPtr *error) const
{
    if (accessHandles(keyPath))
        return m_access.get(object, keyPath, error);
    return object.valueForKeyPath(keyPath, error);
}

ObservationToken ArrayController::observeSelection(const QString &keyPath, Callback callback)
{
    const quint64 id = ++m_nextWatcher;
    auto watcher = std::make_shared<Watcher>();
    watcher->callback = std::move(callback);
    const QString observed = accessHandles(keyPath) && m_access.observedKeyPath ? m_access.observedKeyPath(keyPath)
                                                                                : keyPath;
    std::shared_ptr<Channel> &channel = m_channels[observed];
    if (!channel) {
        channel = std::make_shared<Channel>();
        channel->keyPath = observed;
        rewatch(channel);
    }
    channel->watchers.push_back(watcher);
    m_watchers.emplace(id, watcher);
    const std::weak_ptr<Channel> weakChannel = channel;
    return ObservationToken(std::make_shared<WatcherRegistration>(
        [this, id, observed, weakChannel] {
            m_watchers.erase(id);
            const std::shared_ptr<Channel> held = weakChannel.lock();
            if (!held)
                return;
            std::erase_if(held->watchers, [](const std::weak_ptr<Watcher> &w) { return w.expired(); });
            // The last watcher gone: so are the observations of the objects.
            if (held->watchers.empty()) {
                const auto it = m_channels.find(observed);
                if (it != m_channels.end() && it->second == held)
                    m_channels.erase(it);
            }
        },
        m_alive));
}

void ArrayController::rewatch(const std::shared_ptr<Channel> &channel)
{
    channel->tokens.clear();
    const std::weak_ptr<Channel> weakChannel = channel;
    for (const ObservablePtr &object : m_selection) {
        channel->tokens.push_back(
            object->observe(channel->keyPath, ObservingOption::New, [weakChannel](const KeyValueChange &) {
                // Copies, held for the calls: a callback may end its own
                // observation or another's.
                const std::shared_ptr<Channel> held = weakChannel.lock();
                if (!held)
                    return;
                const std::vector<std::weak_ptr<Watcher>> watchers = held->watchers;
                for (const std::weak_ptr<Watcher> &weak : watchers)
                    if (const std::shared_ptr<Watcher> watcher = weak.lock())
                        if (watcher->callback)
                            watcher->callback();
            }));
    }
}

void ArrayController::selectionChanged()
{
    // Copies: a callback may add or remove watchers.
    std::vector<std::shared_ptr<Channel>> channels;
    for (auto &[keyPath, channel] : m_channels)
        channels.push_back(channel);
    std::vector<std::shared_ptr<Watcher>> watchers;
    for (auto &[id, watcher] : m_watchers)
        watchers.push_back(watcher);
    for (const std::shared_ptr<Channel> &channel : channels)
        rewatch(channel);
    for (const std::shared_ptr<Watcher> &watcher : watchers)
        if (watcher->callback)
            watcher->callback();
}

} // namespace plat
