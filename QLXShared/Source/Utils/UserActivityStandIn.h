#pragma once
// STAND-IN, internal to the Utils folder: user-activity declarations for
// waking the displays until the base library's power object is available;
// Utils::wakeUpIfASleep() is to use that object then, and this pair of files
// is to go. A declaration asks the desktop's screen saver service on the
// session bus to treat the user as active (which also wakes blanked displays).
//
// Owned by: atomics; any thread.
namespace user_activity {

// Declares user activity unless the previous declaration is more recent than
// the minimum interval; answers whether it was sent.
bool declareUserActivity();

// The shortest time between two declarations (0 at first).
void setMinimumSecondsBetweenDeclarations(double seconds);

} // namespace user_activity
