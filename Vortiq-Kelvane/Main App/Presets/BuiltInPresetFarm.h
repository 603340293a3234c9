#pragma once
// The presets a new user starts with: new, inactive presets with a new
// preset's defaults and a few changes each. A sharing preset is left out
// where its sharing service does not exist here.
//
// Stateless; main thread (presets are main-thread objects).
#include "VortiqKelvaneAppExport.h"

#include "Presets/Preset.h"

#include <QtCore/QStringList>

#include <optional>
#include <vector>

class VORTIQKELVANEAPP_EXPORT BuiltInPresetFarm
{
public:
    // "Full size", "1080p", "720p", "4K", "Screencast", "Timelapse", then
    // "Share to YouTube", "Share to Facebook", "Send via Email" where offered.
    static std::vector<PresetPtr> builtInPresets();

    static PresetPtr fullSizePreset();
    static PresetPtr tenEightyPeePreset();
    static PresetPtr sevenTwentyPeePreset();
    static PresetPtr fourKPreset();
    static PresetPtr screencastPreset();
    static PresetPtr timelapsePreset();
    static PresetPtr shareToYouTubePreset(); // null without the service
    static PresetPtr shareToFacebookPreset();
    static PresetPtr sendViaEmailPreset();

    // The titles of the sharing services this machine offers (tests replace
    // it; by default: "YouTube" and, where e-mail can be composed, "Mail").
    static void setSharingServiceTitlesForTesting(std::optional<QStringList> titles);
    static QStringList sharingServiceTitles();
};
