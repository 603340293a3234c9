#include "Platform/Input/HotKeys/HotKeyCenter.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Input/HotKeys/HotKeyGrabberPrivate.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <atomic>
#include <map>

namespace plat {

const QString kHotKeyErrorDomain = QStringLiteral("HotKeyErrorDomain");

struct HotKeyCenter::Registration
{
    HotKeyPtr hotKey;
    std::optional<HotKeyGrabberPrivate::Grab> grab; // in the key map of the last grab
    bool active = false;
};

// What the reader thread's posts reach: alive as long as the center.
struct HotKeyCenter::State
{
    HotKeyCenter *center = nullptr; // main thread
    std::atomic<bool> keymapChangePending {false};
    std::vector<Registration> registrations; // main thread; registration order
    std::map<HotKeyGrabberPrivate::Grab, int> grabCounts; // main thread
};

namespace {

ErrorPtr centerError(HotKeyError code, const QString &description)
{
    return Error::make(kHotKeyErrorDomain, code, description);
}

QString describe(const KeyCombination &combination)
{
    return QStringLiteral("key %1 with modifiers 0x%2")
        .arg(combination.keyCode)
        .arg(QString::number(combination.hotKeyModifiers(), 16));
}

} // namespace

HotKeyCenter &HotKeyCenter::shared()
{
    static HotKeyCenter *const center = new HotKeyCenter();
    return *center;
}

HotKeyCenter::HotKeyCenter()
    : m_state(std::make_shared<State>())
{
    m_state->center = this;
}

HotKeyCenter::~HotKeyCenter()
{
    m_state->center = nullptr;
    // Closing the grabber's connection releases its grabs; its thread ends
    // first, so no press is posted after this.
    m_grabber.reset();
}

bool HotKeyCenter::ensureGrabber(ErrorPtr *error)
{
    if (m_grabber)
        return true;
    const std::weak_ptr<State> weakState = m_state;
    m_grabber = HotKeyGrabberPrivate::open(
        [weakState](xcb_keycode_t keycode, std::uint16_t modifiers) {
            DispatchQueue::main()->async([weakState, keycode, modifiers] {
                if (const std::shared_ptr<State> state = weakState.lock(); state && state->center)
                    state->center->pressed(keycode, modifiers);
            });
        },
        [weakState] {
            const std::shared_ptr<State> state = weakState.lock();
            if (!state || state->keymapChangePending.exchange(true))
                return;
            DispatchQueue::main()->async([weakState] {
                const std::shared_ptr<State> current = weakState.lock();
                if (!current)
                    return;
                current->keymapChangePending.store(false);
                if (current->center)
                    current->center->keymapChanged();
            });
        },
        error);
    return m_grabber != nullptr;
}

bool HotKeyCenter::grabRegistration(Registration &registration, ErrorPtr *error)
{
    const KeyCombination &combination = registration.hotKey->keyCombination();
    registration.grab = m_grabber->grabFor(combination);
    if (!registration.grab)
        return fail(
            error,
            centerError(kHotKeyUnknownKeyError,
                        QStringLiteral("The keyboard has no key for the shortcut (%1).").arg(describe(combination))));
    int &count = m_state->grabCounts[*registration.grab];
    if (count == 0) {
        const HotKeyGrabberPrivate::Result result = m_grabber->grab(*registration.grab);
        if (result != HotKeyGrabberPrivate::Result::Grabbed) {
            m_state->grabCounts.erase(*registration.grab);
            if (result == HotKeyGrabberPrivate::Result::HeldElsewhere)
                return fail(
                    error,
                    centerError(kHotKeyHeldElsewhereError,
                                QStringLiteral("Another program holds the shortcut (%1).").arg(describe(combination))));
            return fail(
                error,
                centerError(kHotKeyGrabFailedError,
                            QStringLiteral("The X server refused the shortcut (%1).").arg(describe(combination))));
        }
    }
    ++count;
    registration.active = true;
    return true;
}

void HotKeyCenter::releaseRegistration(Registration &registration, const std::vector<std::uint16_t> *lockVariants)
{
    if (!registration.active || !registration.grab)
        return;
    registration.active = false;
    auto it = m_state->grabCounts.find(*registration.grab);
    if (it == m_state->grabCounts.end())
        return;
    if (--it->second == 0) {
        if (lockVariants)
            m_grabber->ungrab(it->first, *lockVariants);
        else
            m_grabber->ungrab(it->first);
        m_state->grabCounts.erase(it);
    }
}

bool HotKeyCenter::registerHotKey(const HotKeyPtr &hotKey, ErrorPtr *error)
{
    if (!hotKey)
        return fail(error, centerError(kHotKeyUnknownKeyError, QStringLiteral("No hot key to register.")));
    if (hotKeyWithIdentifier(hotKey->identifier()))
        return fail(error,
                    centerError(kHotKeyDuplicateIdentifierError,
                                QStringLiteral("A hot key \"%1\" is registered already.").arg(hotKey->identifier())));
    if (!ensureGrabber(error))
        return false;
    Registration registration {hotKey, std::nullopt, false};
    if (m_paused) {
        // Checked now, grabbed at resume().
        registration.grab = m_grabber->grabFor(hotKey->keyCombination());
        if (!registration.grab)
            return fail(error, centerError(kHotKeyUnknownKeyError,
                                           QStringLiteral("The keyboard has no key for the shortcut (%1).")
                                               .arg(describe(hotKey->keyCombination()))));
    } else if (!grabRegistration(registration, error)) {
        return false;
    }
    m_state->registrations.push_back(std::move(registration));
    return true;
}

HotKeyPtr HotKeyCenter::hotKeyWithIdentifier(const QString &identifier) const
{
    for (const Registration &registration : m_state->registrations)
        if (registration.hotKey->identifier() == identifier)
            return registration.hotKey;
    return nullptr;
}

void HotKeyCenter::unregisterHotKey(const QString &identifier)
{
    auto &registrations = m_state->registrations;
    auto it = std::find_if(registrations.begin(), registrations.end(),
                           [&](const Registration &r) { return r.hotKey->identifier() == identifier; });
    if (it == registrations.end())
        return;
    releaseRegistration(*it);
    registrations.erase(it);
}

void HotKeyCenter::unregisterAll()
{
    releaseEverything();
    m_state->registrations.clear();
}

std::vector<HotKeyPtr> HotKeyCenter::registeredHotKeys() const
{
    std::vector<HotKeyPtr> hotKeys;
    for (const Registration &registration : m_state->registrations)
        hotKeys.push_back(registration.hotKey);
    return hotKeys;
}

bool HotKeyCenter::isActive(const QString &identifier) const
{
    for (const Registration &registration : m_state->registrations)
        if (registration.hotKey->identifier() == identifier)
            return registration.active;
    return false;
}

void HotKeyCenter::grabEverything()
{
    for (Registration &registration : m_state->registrations) {
        if (registration.active)
            continue;
        ErrorPtr error;
        if (!grabRegistration(registration, &error))
            qWarning().noquote() << "Hot key" << registration.hotKey->identifier()
                                 << "is not available:" << error->localizedDescription();
    }
}

void HotKeyCenter::releaseEverything()
{
    for (Registration &registration : m_state->registrations)
        releaseRegistration(registration);
}

void HotKeyCenter::pause()
{
    if (m_paused)
        return;
    m_paused = true;
    releaseEverything();
}

void HotKeyCenter::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    grabEverything();
}

void HotKeyCenter::keymapChanged()
{
    if (!m_grabber)
        return;
    // The server announces the map again also when it has not changed for
    // our keys: a keyboard's first key press (the keys now come from another
    // device) does so just as a shortcut is being typed. Grabs the new map
    // names as they were stay: a grab let go and taken again leaves a moment
    // in which a press of the shortcut goes to the focused window.
    const std::vector<std::uint16_t> oldLocks = m_grabber->lockVariants();
    m_grabber->reloadKeymap();
    bool unchanged = m_grabber->lockVariants() == oldLocks;
    for (const Registration &registration : m_state->registrations)
        if (registration.active && m_grabber->grabFor(registration.hotKey->keyCombination()) != registration.grab)
            unchanged = false;
    if (!unchanged) {
        // The grabs name key codes and modifier bits of the old map: release
        // them with the old map's lock bits, then take every key from the new one.
        for (Registration &registration : m_state->registrations)
            releaseRegistration(registration, &oldLocks);
    }
    // Keys the old map had no key for may have one now.
    if (!m_paused)
        grabEverything();
}

void HotKeyCenter::pressed(unsigned keycode, unsigned modifiers)
{
    if (m_paused)
        return;
    for (const Registration &registration : m_state->registrations) {
        if (registration.active && registration.grab && registration.grab->keycode == keycode
            && registration.grab->modifiers == modifiers) {
            const HotKeyPtr hotKey = registration.hotKey; // the action may unregister it
            hotKey->fire();
            return;
        }
    }
}

} // namespace plat
