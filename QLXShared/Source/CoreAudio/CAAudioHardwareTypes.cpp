#include "QLXShared/Source/CoreAudio/CAAudioHardwareTypes.h"

quint32 CAScopeForSection(quint8 section)
{
    switch (section) {
    case kCASectionInput: return plat::audio::kScopeInput;
    case kCASectionGlobal: return plat::audio::kScopeGlobal;
    case kCASectionWildcard: return plat::audio::kScopeWildcard;
    default: return plat::audio::kScopeOutput;
    }
}
