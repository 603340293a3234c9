#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <array>
#include <typeinfo>
#include <utility>

namespace {

struct FlagWord
{
    RedrawFlags flag;
    const char *word;
};

// The order in which descriptions name the flags.
constexpr std::array<FlagWord, 18> kFlagWords {{
    {kRedrawTimelineMoved, "timeline moved"},
    {kRedrawTimelineScaled, "timeline scaled"},
    {kRedrawPlayheadMoved, "playhead moved"},
    {kRedrawSegmentInsertedNew, "inserted new segment"},
    {kRedrawSegmentInsertDueToCut, "cut"},
    {kRedrawSegmentInsertedInitial, "initial insert"},
    {kRedrawSegmentRemoved, "removed segment"},
    {kRedrawSegmentsMovedInZOrder, "zOrder modified"},
    {kRedrawSegmentsMoved, "moved segment"},
    {kRedrawDraggingCompleted, "completed drag"},
    {kRedrawUndo, "undo"},
    {kRedrawTrim, "trim"},
    {kRedrawRelayoutTracks, "track relayout"},
    {kRedrawChangedCollection, "changed collection"},
    {kRedrawRenderOSGScene, "render scene"},
    {kRedrawAudioTracksModified, "audio modified"},
    {kRedrawTimelineDurationChanged, "timeline duration changed"},
    {kRedrawRemoveHelpfullArea, "remove helpful area"},
}};

// A text hash that is the same in every run (qHash is seeded per process).
quint64 stableTextHash(const QString &text)
{
    quint64 hash = 1469598103934665603ull;
    for (QChar c : text) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

RedrawReason::RedrawReason(RedrawFlags flags, bool animated)
    : m_flags(flags)
    , m_animate(animated)
{}

RedrawReason::~RedrawReason() = default;

RedrawReasonPtr RedrawReason::reasonWithFlags(RedrawFlags flags, bool animated)
{
    return std::make_shared<RedrawReason>(flags, animated);
}

RedrawReasonPtr RedrawReason::empty() { return reasonWithFlags(0); }

RedrawReasonPtr RedrawReason::trackRelayout() { return reasonWithFlags(kRedrawRelayoutTracks); }

RedrawReasonPtr RedrawReason::reasonWithFlags(RedrawFlags flags, const char *method, const char *file, int line,
                                              Handler handler)
{
    return reasonWithFlags(flags, false, QString::fromUtf8(method ? method : ""), file, line, std::move(handler));
}

RedrawReasonPtr RedrawReason::reasonWithFlags(RedrawFlags flags, bool animated, const QString &method, const char *file,
                                              int line, Handler handler)
{
    auto reason = std::make_shared<RedrawReason>(flags, false);
    reason->setOriginatingLocation(formatOriginWithMethod(method, file, line));
    if (handler)
        reason->setHandler(std::move(handler));
    reason->setAnimate(animated);
    return reason;
}

QString RedrawReason::formatOriginWithMethod(const QString &method, const char *file, int line)
{
    const QString fileName = QFileInfo(QString::fromUtf8(file ? file : "")).fileName();
    return QStringLiteral("(%1 in %2:%3)").arg(method, fileName).arg(line);
}

RedrawFlags RedrawReason::flagsRepresentingTrackRelayout()
{
    return kRedrawSegmentRemoved | kRedrawRelayoutTracks | kRedrawUndo;
}

RedrawFlags RedrawReason::flagsRepresentingChangesToTrackHeight()
{
    return kRedrawSegmentRemoved | kRedrawRelayoutTracks | kRedrawUndo | kRedrawSegmentInsertDueToCut
           | kRedrawSegmentInsertedInitial | kRedrawSegmentInsertedNew | kRedrawSegmentsMovedInZOrder;
}

RedrawFlags RedrawReason::redrawFlags() const
{
    std::lock_guard lock(m_mutex);
    return m_flags;
}

void RedrawReason::setRedrawFlags(RedrawFlags flags)
{
    std::lock_guard lock(m_mutex);
    m_flags = flags;
}

bool RedrawReason::animate() const
{
    std::lock_guard lock(m_mutex);
    return m_animate;
}

void RedrawReason::setAnimate(bool animate)
{
    std::lock_guard lock(m_mutex);
    m_animate = animate;
}

std::optional<QString> RedrawReason::originatingLocation() const
{
    std::lock_guard lock(m_mutex);
    return m_origin;
}

void RedrawReason::setOriginatingLocation(std::optional<QString> origin)
{
    std::lock_guard lock(m_mutex);
    m_origin = std::move(origin);
}

QVariantMap RedrawReason::userInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_userInfo;
}

void RedrawReason::setUserInfo(QVariantMap userInfo)
{
    std::lock_guard lock(m_mutex);
    m_userInfo = std::move(userInfo);
}

RedrawReason::Handler RedrawReason::handler() const
{
    std::lock_guard lock(m_mutex);
    return m_handler;
}

void RedrawReason::setHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

bool RedrawReason::isFull() const { return redrawFlags() == kRedrawAll; }

bool RedrawReason::isMoreThanNothing() const { return redrawFlags() != 0; }

bool RedrawReason::hasFlags(RedrawFlags mask) const { return (redrawFlags() & mask) == mask; }

bool RedrawReason::hasAnyFlags(RedrawFlags mask) const { return (redrawFlags() & mask) != 0; }

bool RedrawReason::representsTrackRelayoutDueToHeightChange() const
{
    return hasAnyFlags(flagsRepresentingChangesToTrackHeight());
}

bool RedrawReason::isEqual(const RedrawReason &other) const
{
    if (this == &other)
        return true;
    return typeid(*this) == typeid(other) && isEqualToReason(other);
}

bool RedrawReason::isEqualToReason(const RedrawReason &other) const
{
    return redrawFlags() == other.redrawFlags() && originatingLocation() == other.originatingLocation()
           && animate() == other.animate();
}

quint64 RedrawReason::hash() const
{
    const auto origin = originatingLocation();
    const quint64 originHash = origin ? stableTextHash(*origin) : 0;
    return 31 * (31 * redrawFlags() + originHash) + (animate() ? 1 : 0);
}

void RedrawReason::copyBaseInto(RedrawReason &target) const
{
    std::scoped_lock lock(m_mutex, target.m_mutex);
    target.m_flags = m_flags;
    target.m_handler = m_handler;
    target.m_userInfo = m_userInfo;
    target.m_animate = m_animate;
}

RedrawReasonPtr RedrawReason::copy() const
{
    auto result = std::make_shared<RedrawReason>(0, false);
    copyBaseInto(*result);
    return result;
}

QString RedrawReason::describe() const
{
    const RedrawFlags flags = redrawFlags();
    QStringList words;
    for (const FlagWord &entry : kFlagWords) {
        if (flags & entry.flag)
            words << QString::fromLatin1(entry.word);
    }
    const auto origin = originatingLocation();
    return QStringLiteral("%1%2%3").arg(animate() ? QStringLiteral(" [Animated]") : QString(),
                                        words.join(QStringLiteral(", ")),
                                        origin ? QStringLiteral(" %1").arg(*origin) : QString());
}

QString RedrawReason::description() const { return describe(); }
