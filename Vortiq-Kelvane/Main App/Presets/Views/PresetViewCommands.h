#pragma once
// Commands and bindings that several preset views share: the capture-device
// pop-ups, the area commands (whole screen, window, free area, flashing the
// area) and the output-folder chooser.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class BorderRectWindow;
class Preset;
class PresetViewController;
class QComboBox;

namespace PresetViewCommands {

// Selection modes of the area selection overlay.
enum SelectionMode : int { kSelectScreen = 0, kSelectWindow = 1, kSelectArea = 2 };

// A pop-up of the live devices of Capabilities for one of the preset's
// device keys ("selectedCamera", "selectedIOSDevice",
// "selectedAudioInputDevice"): the list follows the devices coming and
// going, the preset's device is selected, a choice goes into the preset and
// then runs `afterChoice`. No device is a valid state: the pop-up is empty
// and disabled. The observation of the list goes into `tokens`.
VORTIQKELVANEAPP_EXPORT void bindDevicePopup(PresetViewController &owner, QComboBox *popup, const QString &key,
                                             std::function<void()> afterChoice,
                                             std::vector<plat::ObservationToken> &tokens);

// With exactly one screen: the preset records that whole screen (origin
// 0, 0) and the area is flashed; with more, the selection overlay opens in
// screen mode.
VORTIQKELVANEAPP_EXPORT void selectFullScreen(const std::shared_ptr<Preset> &preset,
                                              std::unique_ptr<BorderRectWindow> &areaWindow);
VORTIQKELVANEAPP_EXPORT void openAreaSelection(const std::shared_ptr<Preset> &preset, int selectionMode);
// Outlines the preset's area in translucent green for one second.
VORTIQKELVANEAPP_EXPORT void showArea(const std::shared_ptr<Preset> &preset,
                                      std::unique_ptr<BorderRectWindow> &areaWindow);
// Asks for the output folder; a folder that cannot be kept is refused with
// its error and the preset keeps its folder; cancelling changes nothing.
VORTIQKELVANEAPP_EXPORT void chooseOutputFolder(const std::shared_ptr<Preset> &preset);

} // namespace PresetViewCommands
