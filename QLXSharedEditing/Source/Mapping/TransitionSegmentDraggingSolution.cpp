#include "QLXSharedEditing/Source/Mapping/TransitionSegmentDraggingSolution.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QHash>

namespace {

std::shared_ptr<TransitionSegment> asTransition(const std::shared_ptr<BasicSegment> &segment)
{
    return std::dynamic_pointer_cast<TransitionSegment>(segment);
}

QString uidOrNull(const std::shared_ptr<BasicSegment> &segment)
{
    return segment ? segment->uid() : QStringLiteral("(null)");
}

} // namespace

TransitionSegmentDraggingSolution::TransitionSegmentDraggingSolution(std::shared_ptr<TransitionSegment> transition,
                                                                     SegmentPtr from, SegmentPtr to)
    : m_transitionSegment(std::move(transition))
    , m_fromSegment(std::move(from))
    , m_toSegment(std::move(to))
{}

std::shared_ptr<TransitionSegmentDraggingSolution> TransitionSegmentDraggingSolution::solutionForTransitionSegment(
    const std::shared_ptr<TransitionSegment> &transition, const SegmentPtr &from, const SegmentPtr &to)
{
    return std::make_shared<TransitionSegmentDraggingSolution>(transition, from, to);
}

std::shared_ptr<Project> TransitionSegmentDraggingSolution::project() const
{
    if (m_transitionSegment) {
        if (auto project = m_transitionSegment->project())
            return project;
    }
    if (m_toSegment) {
        if (auto project = m_toSegment->project())
            return project;
    }
    return m_fromSegment ? m_fromSegment->project() : nullptr;
}

std::shared_ptr<TransitionSegment> TransitionSegmentDraggingSolution::existingTransition() const
{
    const auto out = m_fromSegment ? asTransition(m_fromSegment->outTransition()) : nullptr;
    const auto in = m_toSegment ? asTransition(m_toSegment->inTransition()) : nullptr;
    if (isBetween())
        return out == in ? out : nullptr;
    if (out && out->isContainedInSegment())
        return out;
    if (in && in->isContainedInSegment())
        return in;
    return nullptr;
}

plat::MediaTimeRange TransitionSegmentDraggingSolution::targetTimeRange() const
{
    if (!m_fromSegment && !m_toSegment)
        return plat::MediaTimeRange::invalid();
    if (const auto existing = existingTransition())
        return existing->targetTimeRange();
    plat::MediaTime duration = m_transitionSegment ? m_transitionSegment->targetTimeRange().duration()
                                                   : plat::MediaTime::invalid();
    if (const auto group = project()) {
        const plat::MediaTime maximum = group->maxTransitionDurationFromSegment(m_fromSegment, m_toSegment, true);
        duration = duration.isValid() && maximum.isValid() ? plat::MediaTime::minimum(duration, maximum) : maximum;
    }
    if (!duration.isValid())
        return plat::MediaTimeRange::invalid();
    plat::MediaTime start;
    if (isBetween())
        start = m_fromSegment->targetTimeRange().end() - duration.multiplyByRatio(1, 2);
    else if (isOut())
        start = m_fromSegment->targetTimeRange().end() - duration;
    else
        start = m_toSegment->targetTimeRange().start();
    return plat::MediaTimeRange(start, duration);
}

bool TransitionSegmentDraggingSolution::isValid(plat::ErrorPtr *error) const
{
    const auto dragged = m_transitionSegment;
    const auto other = [&](const std::shared_ptr<TransitionSegment> &transition) {
        return transition && transition != dragged;
    };
    const auto out = m_fromSegment ? asTransition(m_fromSegment->outTransition()) : nullptr;
    const auto in = m_toSegment ? asTransition(m_toSegment->inTransition()) : nullptr;
    plat::ErrorPtr cause;
    bool valid = true;
    if (!m_fromSegment && !m_toSegment) {
        ErrorDomain::setError(&cause, "Transitions must be on segments");
        valid = false;
    } else if (isBetween() && other(out) && out->isContainedInSegment()) {
        ErrorDomain::setError(&cause, "The source segment already fades out");
        valid = false;
    } else if (isBetween() && other(in) && in->isContainedInSegment()) {
        ErrorDomain::setError(&cause, "The destination segment already fades in");
        valid = false;
    } else if (isOut() && other(out) && out->isBetweenTransition()) {
        ErrorDomain::setError(&cause, "The segment already has a transition to the next one");
        valid = false;
    } else if (isIn() && other(in) && in->isBetweenTransition()) {
        ErrorDomain::setError(&cause, "The segment already has a transition from the previous one");
        valid = false;
    } else if (const auto group = project()) {
        bool rippleTrim = true;
        valid = group->validateTransitionFromSegment(m_fromSegment, m_toSegment, targetTimeRange().duration(), true,
                                                     &rippleTrim, &cause);
    } else {
        ErrorDomain::setError(&cause, "The segments are in no project");
        valid = false;
    }
    if (valid) {
        QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagVerbose, kQLXLogAsync,
                     "TransitionSegmentDraggingSolution [%@] is valid", description());
    } else {
        QLXLogInArea(kLoggingTrackSnapping, kQLXLogFlagVerbose, kQLXLogAsync,
                     "TransitionSegmentDraggingSolution [%@] is not valid: %@", description(),
                     cause ? cause->description() : QStringLiteral("(null)"));
        if (error)
            *error = cause;
    }
    return valid;
}

plat::MediaTime TransitionSegmentDraggingSolution::distanceToTransitionSegmentWithDelta(
    const plat::MediaTime &delta) const
{
    const plat::MediaTimeRange here = targetTimeRange();
    if (!here.isValid() || !m_transitionSegment)
        return plat::MediaTime::invalid();
    const plat::MediaTimeRange own = m_transitionSegment->targetTimeRange();
    const plat::MediaTimeRange moved(own.start() + delta, own.duration());
    const plat::MediaTimeRange overlap = here.intersectionWith(moved);
    if (overlap.isValid() && overlap.duration() > plat::MediaTime::zero())
        return plat::MediaTime::zero() - overlap.duration();
    return plat::MediaTime::minimum((here.start() - moved.end()).absoluteValue(),
                                    (here.end() - moved.start()).absoluteValue());
}

QString TransitionSegmentDraggingSolution::description() const
{
    if (isBetween())
        return QStringLiteral("%1 to %2").arg(m_fromSegment->description(), m_toSegment->description());
    if (isOut())
        return QStringLiteral("Out from %1").arg(m_fromSegment->description());
    if (isIn())
        return QStringLiteral("In to %1").arg(m_toSegment->description());
    return QString();
}

std::size_t TransitionSegmentDraggingSolution::hash() const
{
    return qHash(uidOrNull(m_fromSegment) + uidOrNull(m_toSegment));
}

bool TransitionSegmentDraggingSolution::operator==(const TransitionSegmentDraggingSolution &other) const
{
    const auto uid = [](const std::shared_ptr<BasicSegment> &segment) { return segment ? segment->uid() : QString(); };
    const auto sameSide = [&](const std::shared_ptr<BasicSegment> &x, const std::shared_ptr<BasicSegment> &y) {
        return !x == !y && uid(x) == uid(y);
    };
    return sameSide(m_fromSegment, other.m_fromSegment) && sameSide(m_toSegment, other.m_toSegment);
}
