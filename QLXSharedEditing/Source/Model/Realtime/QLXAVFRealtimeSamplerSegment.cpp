#include "QLXSharedEditing/Source/Model/Realtime/QLXAVFRealtimeSamplerSegment.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"

const QString QLXAVFRealtimeSamplerSegment::kClassName = QStringLiteral("QLXAVFRealtimeSamplerSegment");
const QString QLXAVFRealtimeSamplerSegment::kBadTrackNameException = QStringLiteral("BadTrackName");
const QString RealtimeScreenSegment::kClassName = QStringLiteral("RealtimeScreenSegment");

namespace {
[[maybe_unused]] const bool kRealtimeSegmentsRegistered = [] {
    const bool sampler = plat::registerArchiveClassWhenLoaded<QLXAVFRealtimeSamplerSegment>(
        QStringLiteral("QLXAVFRealtimeSamplerSegment"), QStringLiteral("BasicSegment"));
    const bool screen = plat::registerArchiveClassWhenLoaded<RealtimeScreenSegment>(
        QStringLiteral("RealtimeScreenSegment"), QStringLiteral("QLXAVFRealtimeSamplerSegment"));
    return sampler && screen;
}();
} // namespace

plat::MediaTimeRange QLXAVFRealtimeSamplerSegment::liveTimeRange()
{
    return plat::MediaTimeRange(plat::MediaTime::make(0, 1000), plat::MediaTime::make(1000, 1000));
}

void QLXAVFRealtimeSamplerSegment::checkTrackName(const QString &trackName)
{
    if (trackName.isEmpty())
        throw plat::Exception(kBadTrackNameException, QStringLiteral("Must have a track name when creating a sample "
                                                                     "segment"));
}

void QLXAVFRealtimeSamplerSegment::allowEverything()
{
    m_allowsTranslation.store(true);
    m_allowsRotation.store(true);
    m_allowsRescalling.store(true);
}

void QLXAVFRealtimeSamplerSegment::initWithTimeRange(const plat::MediaTimeRange &range)
{
    BasicSegment::initWithTimeRange(range);
    allowEverything();
}

bool QLXAVFRealtimeSamplerSegment::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!BasicSegment::initWithCoder(coder))
        return false;
    allowEverything();
    return true;
}

std::shared_ptr<BasicSegment> QLXAVFRealtimeSamplerSegment::copySegment() const
{
    const auto copy = std::dynamic_pointer_cast<QLXAVFRealtimeSamplerSegment>(BasicSegment::copySegment());
    if (!copy)
        return nullptr;
    copy->setAllowsTranslation(allowsTranslation());
    copy->setAllowsRotation(allowsRotation());
    copy->setAllowsRescalling(allowsRescalling());
    return copy;
}

bool QLXAVFRealtimeSamplerSegment::canBeFlipped() const { return name() == kTrackNameCamera; }
