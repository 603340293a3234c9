#include "QLXShared/Source/Accessibility/SimpleEventTap.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Trust/TrustController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Input/EventTap.h"

#include <QtCore/QCoreApplication>

const QString SimpleEventTap::kDontRunTapKey = QStringLiteral("dontRunTap");

namespace {

constexpr float kStepDelaySeconds = 1.0f;

// The tap's callback: hands the event to the SimpleEventTap that made the
// tap, while it lives.
void eventTapCallback(const std::weak_ptr<SimpleEventTap> &userInfo, const plat::InputEventPtr &event)
{
    if (const std::shared_ptr<SimpleEventTap> tap = userInfo.lock())
        tap->tapCallback(static_cast<std::uint32_t>(event->type), event);
}

} // namespace

std::shared_ptr<SimpleEventTap> SimpleEventTap::init() { return initListeningToAllEvents(false); }

std::shared_ptr<SimpleEventTap> SimpleEventTap::initListeningToAllEvents(bool allEvents)
{
    return initListeningToEvents(allEvents ? kAllEventsMask : kDefaultEventMask);
}

std::shared_ptr<SimpleEventTap> SimpleEventTap::initListeningToEvents(plat::InputEventMask eventMask)
{
    return initListeningToEvents(eventMask, plat::UserDefaults::standardUserDefaults());
}

std::shared_ptr<SimpleEventTap> SimpleEventTap::initListeningToEvents(plat::InputEventMask eventMask,
                                                                      const plat::UserDefaults &settings)
{
    auto tap = std::make_shared<SimpleEventTap>(ConstructionKey(), eventMask);
    tap->beginCreation(settings);
    return tap;
}

SimpleEventTap::SimpleEventTap(ConstructionKey, plat::InputEventMask eventMask)
    : m_eventMask(eventMask)
{}

void SimpleEventTap::beginCreation(const plat::UserDefaults &settings)
{
    const QVariant dontRun = settings.argumentDomain().value(kDontRunTapKey);
    if (dontRun.isValid() && dontRun.toBool())
        return;
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Installing event tap handler");
    m_eventTap.reset();
    m_addedToMainLoop = false;
    m_delegate.reset();
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Will begin event tap creation in 1s");
    m_state = State::WaitingToCreate;
    Serializer::asyncDelayedOnMainAfter(kStepDelaySeconds,
                                        [self = shared_from_this()] { self->createEventTap(self->m_eventMask); });
}

SimpleEventTap::~SimpleEventTap()
{
    m_delegate.reset();
    stopEventTap();
    if (m_eventTap) {
        QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Releasing tap");
        m_eventTap.reset();
    }
}

bool SimpleEventTap::assistiveEnabledOrProcessTrusted() const { return TrustController::isProcessTrusted(); }

void SimpleEventTap::createEventTap(plat::InputEventMask eventMask)
{
    // An owner that stopped the tap while it waited does not want it any more.
    if (m_state == State::Stopped || m_eventTap)
        return;
    if (!assistiveEnabledOrProcessTrusted()) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                     "Enable access for assistive devices is disabled - event tap not installed");
        return;
    }
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "About to create event tap");
    plat::ErrorPtr error;
    std::weak_ptr<SimpleEventTap> userInfo = weak_from_this();
    m_eventTap = plat::EventTap::create(
        eventMask, [userInfo](const plat::InputEventPtr &event) { eventTapCallback(userInfo, event); }, &error);
    if (!m_eventTap) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                     "failed to create mouse event tap, can't continue (this stops us from functioning properly)");
        QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Event tap error: %@", error);
        return;
    }
    m_state = State::Created;
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Created event tap - starting in 1s");
    Serializer::asyncDelayedOnMainAfter(kStepDelaySeconds, [self = shared_from_this()] { self->startEventTap(); });
}

void SimpleEventTap::startEventTap()
{
    if (m_state == State::Stopped || m_addedToMainLoop)
        return;
    QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "About to start the event tap");
    if (!m_eventTap) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to create the run loop source");
        return;
    }
    if (!QCoreApplication::instance()) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "No run loop - cannot add tap");
        return;
    }
    m_addedToMainLoop = true;
    m_eventTap->setEnabled(true);
    m_state = State::Started;
    QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Event tap installed and started");
}

void SimpleEventTap::stopEventTap()
{
    if (m_addedToMainLoop) {
        QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "Removing tap from event loop");
        m_addedToMainLoop = false;
    }
    if (m_eventTap)
        m_eventTap->setEnabled(false);
    m_state = State::Stopped;
}

void SimpleEventTap::setDelegate(const std::weak_ptr<SimpleEventTapDelegate> &delegate) { m_delegate = delegate; }

std::shared_ptr<SimpleEventTapDelegate> SimpleEventTap::delegate() const { return m_delegate.lock(); }

bool SimpleEventTap::isTapEnabled() const { return m_eventTap && m_eventTap->isEnabled(); }

plat::InputEventPtr SimpleEventTap::tapCallback(std::uint32_t eventType, const plat::InputEventPtr &event)
{
    // The notices come first: a tap turned off must start again also while
    // no delegate listens, or a delegate set later would never hear a thing.
    if (eventType == static_cast<std::uint32_t>(plat::InputEventType::TapDisabledByTimeout)) {
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Event tap received kCGEventTapDisabledByTimeout");
        reenableAfterTimeout();
        return event;
    }
    if (eventType == static_cast<std::uint32_t>(plat::InputEventType::TapDisabledByUserInput)) {
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Event tap received kCGEventTapDisabledByUserInput");
        return event;
    }
    const std::shared_ptr<SimpleEventTapDelegate> delegate = m_delegate.lock();
    if (!delegate)
        return event;
    return delegate->eventTapController(this, event, eventType);
}

void SimpleEventTap::reenableAfterTimeout()
{
    if (m_state != State::Started || !m_eventTap)
        return;
    m_eventTap->setEnabled(true);
    QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Event tap enabled again after a timeout");
}
