#pragma once
// Before the main window switches to a preset: asks for microphone access,
// then for camera access, and when access is refused and the user is not to
// be prompted, switches the refused features off in the preset, so capture is
// never set up with a device that cannot be opened. With prompting the preset
// is never changed; the permission alerts tell the user instead.
//
// Threads: the answers arrive on the main thread, where the preset is changed
// and the handler called; the two questions are asked one after the other.
#include "VortiqKelvaneAppExport.h"

#include <functional>
#include <memory>

class AskForPermission;
class Preset;

class VORTIQKELVANEAPP_EXPORT KelvanePermissions
{
public:
    // (audio settings changed, camera setting changed), called exactly once.
    using Handler = std::function<void(bool audioChanged, bool cameraChanged)>;

    // `asker`: where the questions go (null: the system's permissions).
    static void beforeUsingThisPresetAskPermission(const std::shared_ptr<Preset> &preset, bool promptUser,
                                                   Handler handler,
                                                   const std::shared_ptr<AskForPermission> &asker = nullptr);
};
