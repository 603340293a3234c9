#include "Platform/Display/DisplayIdentity.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/Fnv1aHashPrivate.h"
#include "Platform/Display/RandRReaderPrivate.h"
#include "Platform/Display/XcbConnectionPrivate.h"

#include <array>
#include <optional>

namespace plat {

namespace {

// Bytes 8-15 of an EDID block: vendor (2), product (2), serial (4).
constexpr int kEdidIdentityOffset = 8;
constexpr int kEdidIdentityLength = 8;
constexpr std::array<unsigned char, 8> kEdidHeader {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};

QByteArray edidIdentityBytes(const QByteArray &edid)
{
    const QByteArray none(kEdidIdentityLength, '\0');
    if (edid.size() < kEdidIdentityOffset + kEdidIdentityLength)
        return none;
    for (int i = 0; i < int(kEdidHeader.size()); ++i) {
        if (static_cast<unsigned char>(edid[i]) != kEdidHeader[i])
            return none;
    }
    return edid.mid(kEdidIdentityOffset, kEdidIdentityLength);
}

} // namespace

DisplayID DisplayIdentity::identifierForOutput(const QByteArray &outputName, const QByteArray &edid)
{
    std::uint32_t hash = fnv1a::hashBytes(fnv1a::kOffsetBasis, outputName.constData(), outputName.size());
    const QByteArray identity = edidIdentityBytes(edid);
    hash = fnv1a::hashBytes(hash, identity.constData(), identity.size());
    return hash == 0 ? 1 : hash;
}

DisplayID DisplayIdentity::mainDisplayID()
{
    const std::shared_ptr<const XcbConnectionPrivate> connection = XcbConnectionPrivate::shared();
    const XcbConnectionPrivate &x = *connection;
    const std::optional<RandRFacts> facts = RandRReaderPrivate::read(x);
    return facts ? DisplayConfiguration::fromFacts(*facts)->mainDisplayID() : 0;
}

int DisplayIdentity::screenIndexOfDisplay(DisplayID displayID)
{
    if (displayID == 0)
        return -1;
    const std::shared_ptr<const XcbConnectionPrivate> connection = XcbConnectionPrivate::shared();
    const XcbConnectionPrivate &x = *connection;
    const std::optional<RandRFacts> facts = RandRReaderPrivate::read(x);
    if (!facts)
        return -1;
    for (std::size_t i = 0; i < facts->monitors.size(); ++i) {
        if (DisplayConfiguration::identifierForMonitor(facts->monitors[i], *facts) == displayID)
            return int(i);
    }
    return -1;
}

} // namespace plat
