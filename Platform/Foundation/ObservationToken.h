#pragma once
// The handle of one observer registration (a notification observer, a
// key-value observation). Destroying the token ends the registration; so does
// cancel(). A token whose observed side went away first simply reports
// isActive() == false, and cancelling it is harmless.
//
// Guarantee, shared by every registration kind: once cancel() returns, the
// callback is not started again on any thread, and a call that another
// thread had already started has finished. A call running on the cancelling
// thread itself (the callback cancelling its own token, or a nested post)
// is not waited for: that call finishes normally after cancel() returns.
// Nor is a call that waits in DispatchQueue::sync() for a queue the
// cancelling thread is running (typically: the callback hops synchronously
// to the main queue while the main thread cancels): waiting for it could
// never end, so cancel() returns and that call finishes once the cancelling
// thread lets its queue run again; the registration, and the callback with
// what it captured, stays alive until then.
// Threads: cancel() may be called from any thread, also from inside the
// callback. Never cancel a token while holding a lock that its callback
// takes on another thread.
//
// Move-only; one token owns one registration. Not itself thread-safe: one
// thread at a time uses a given token object (the registration behind it may
// be cancelled from any thread).
#include "PlatformFoundationExport.h"

#include <memory>

namespace plat {

class PLAT_FOUNDATION_EXPORT ObservationToken
{
public:
    // What a registry hands to the token; implemented by each registry.
    class Registration
    {
    public:
        virtual ~Registration() = default;
        // Ends the registration (idempotent); see the guarantee above.
        virtual void cancel() = 0;
        // False once cancelled or once the observed side is gone.
        virtual bool isActive() const = 0;
    };

    ObservationToken() = default;
    explicit ObservationToken(std::shared_ptr<Registration> registration);
    ~ObservationToken();

    ObservationToken(ObservationToken &&other) noexcept;
    ObservationToken &operator=(ObservationToken &&other) noexcept;
    ObservationToken(const ObservationToken &) = delete;
    ObservationToken &operator=(const ObservationToken &) = delete;

    void cancel();
    bool isActive() const;
    explicit operator bool() const { return isActive(); }

private:
    std::shared_ptr<Registration> m_registration;
};

} // namespace plat
