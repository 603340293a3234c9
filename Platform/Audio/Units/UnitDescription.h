#pragma once
// What kind of unit a component is: type, subtype and manufacturer
// four-character codes, plus flags and a flags mask (0 for every built-in
// unit). A query matches a component when every non-zero code of the query
// equals the component's.
//
// Threads: a plain value; any thread.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Util/FourCharCode.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace plat {

inline constexpr quint32 kUnitTypeOutput = fourCharCode("auou");
inline constexpr quint32 kUnitTypeFormatConverter = fourCharCode("aufc");
inline constexpr quint32 kUnitTypeMixer = fourCharCode("aumx");
inline constexpr quint32 kUnitTypeEffect = fourCharCode("aufx");

inline constexpr quint32 kUnitSubTypeConverter = fourCharCode("conv");
inline constexpr quint32 kUnitSubTypeGenericOutput = fourCharCode("genr");
inline constexpr quint32 kUnitSubTypeHardwareIO = fourCharCode("ahal");
inline constexpr quint32 kUnitSubTypeMatrixMixer = fourCharCode("mxmx");
inline constexpr quint32 kUnitSubTypeVarispeed = fourCharCode("vari");
inline constexpr quint32 kUnitSubTypeTimePitch = fourCharCode("tmpt");
inline constexpr quint32 kUnitSubTypeSplitter = fourCharCode("splt");
inline constexpr quint32 kUnitSubTypeGraphicEQ = fourCharCode("greq");
inline constexpr quint32 kUnitSubTypeDelay = fourCharCode("dely");
inline constexpr quint32 kUnitSubTypeMultibandCompressor = fourCharCode("mcmp");
inline constexpr quint32 kUnitSubTypeDynamicsProcessor = fourCharCode("dcmp");

// The manufacturer code of the built-in units.
inline constexpr quint32 kUnitManufacturerBuiltIn = fourCharCode("appl");

struct PLAT_AUDIO_EXPORT UnitDescription
{
    quint32 type = 0;
    quint32 subType = 0;
    quint32 manufacturer = 0;
    quint32 flags = 0;
    quint32 flagsMask = 0;

    // Whether a component of this description answers `query`.
    bool matches(const UnitDescription &query) const;

    // "'aufc'/'conv'/'appl'".
    QString text() const;

    bool operator==(const UnitDescription &other) const;
};

} // namespace plat
