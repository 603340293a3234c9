// Lining segments up on the canvas, spacing them evenly and moving them by
// a vector, each one undoable step. The undo of all three restores the
// translations the step changed (recorded by segment uid).
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>

namespace {

struct AlignmentRule
{
    const char *name;
    double x, y, z;
    bool edgeCorrection;
};

constexpr AlignmentRule kAlignments[] = {
    {"Align Left", 1, 0, 0, true},     {"Align Center", 1, 0, 0, false}, {"Align Right", -1, 0, 0, true},
    {"Align Top", 0, 0, -1, true},     {"Align Middle", 0, 0, 1, false}, {"Align Bottom", 0, 0, 1, true},
    {"Align Centers", 1, 0, 1, false},
};

QString localised(const char *text) { return QCoreApplication::translate("GroupSegment", text); }

// Half the scaled size as (width / 2, 0, height / 2).
QSizeF halfScaledSize(BasicSegment &segment)
{
    const auto size = segment.scaledSize();
    return size ? size->sizeInPoints() / 2 : QSizeF();
}

} // namespace

QString GroupSegment::nameForAlignment(unsigned code)
{
    return code < std::size(kAlignments) ? localised(kAlignments[code].name) : QStringLiteral("Unknown");
}

QString GroupSegment::nameForDistribution(unsigned axis)
{
    switch (axis) {
    case 0: return localised("Distribute Horizontally");
    case 1: return localised("Distribute Vertically");
    case 2: return localised("Distribute Both");
    default: return QStringLiteral("Unknown");
    }
}

GroupSegment::TranslationRecord GroupSegment::getSegmentTranslations(const SegmentList &segments)
{
    TranslationRecord record;
    for (const SegmentPtr &segment : segments) {
        if (segment && segment->translation())
            record[segment->uid()] = segment->translation()->copy();
    }
    return record;
}

void GroupSegment::registerTranslationUndo(const TranslationRecord &record, const SegmentList &segments,
                                           const QString &undoActionName)
{
    if (auto manager = undoManager()) {
        std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
        manager->registerUndo(this, [weakSelf, record, segments, undoActionName] {
            if (auto self = weakSelf.lock())
                self->performUndoOfTranslation(record, segments, undoActionName);
        });
        manager->setActionName(undoActionName);
    }
}

void GroupSegment::performUndoOfTranslation(const TranslationRecord &record, const SegmentList &segments,
                                            const QString &undoActionName)
{
    const TranslationRecord present = getSegmentTranslations(segments);
    for (const SegmentPtr &segment : segments) {
        auto found = record.find(segment->uid());
        if (found != record.end())
            segment->setTranslation(found->second->copy());
    }
    if (undoActionName.isEmpty())
        return;
    registerTranslationUndo(present, segments, undoActionName);
}

void GroupSegment::translateSegments(const SegmentList &segments, const QLXVector3 &offset,
                                     const QString &undoActionName)
{
    const TranslationRecord before = getSegmentTranslations(segments);
    for (const SegmentPtr &segment : segments) {
        if (!segment || !segment->allowsTranslation())
            continue;
        const auto current = segment->translation() ? segment->translation() : QLXVector3::zero();
        segment->setTranslation(
            QLXVector3::vectorWithX(current->x() + offset.x(), current->y() + offset.y(), current->z() + offset.z()));
    }
    if (undoActionName.isEmpty())
        return;
    registerTranslationUndo(before, segments, undoActionName);
}

void GroupSegment::alignSegments(const SegmentList &segments, unsigned edge)
{
    if (segments.size() == 1)
        return;
    const TranslationRecord before = getSegmentTranslations(segments);
    if (!segments.empty()) {
        const SegmentPtr &reference = segments.front();
        const AlignmentRule rule = edge < std::size(kAlignments) ? kAlignments[edge]
                                                                 : AlignmentRule {"Unknown", 1, 1, 1, true};
        const auto target = reference->translation() ? reference->translation() : QLXVector3::zero();
        const QSizeF referenceHalf = halfScaledSize(*reference);
        for (std::size_t i = 1; i < segments.size(); ++i) {
            const SegmentPtr &segment = segments[i];
            if (segment->locked())
                continue;
            const auto current = segment->translation() ? segment->translation() : QLXVector3::zero();
            double x = rule.x != 0 ? target->x() : current->x();
            double y = rule.y != 0 ? target->y() : current->y();
            double z = rule.z != 0 ? target->z() : current->z();
            if (rule.edgeCorrection) {
                const QSizeF half = halfScaledSize(*segment);
                x += (half.width() - referenceHalf.width()) * rule.x;
                z += (half.height() - referenceHalf.height()) * rule.z;
            }
            segment->setTranslation(QLXVector3::vectorWithX(x, y, z));
        }
    }
    const QString name = nameForAlignment(edge);
    registerTranslationUndo(before, segments, name);
}

void GroupSegment::distributeSegments(const SegmentList &segments, unsigned axis)
{
    if (segments.size() < 3)
        return;
    const TranslationRecord before = getSegmentTranslations(segments);
    const auto t0 = segments.front()->translation() ? segments.front()->translation() : QLXVector3::zero();
    const auto t1 = segments.back()->translation() ? segments.back()->translation() : QLXVector3::zero();
    const std::size_t n = segments.size();
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const SegmentPtr &segment = segments[i];
        if (segment->locked())
            continue;
        const float factor = float(i) / float(n - 1);
        const double px = t0->x() + (t1->x() - t0->x()) * factor;
        const double py = t0->y() + (t1->y() - t0->y()) * factor;
        const double pz = t0->z() + (t1->z() - t0->z()) * factor;
        const auto current = segment->translation() ? segment->translation() : QLXVector3::zero();
        if (axis == 0)
            segment->setTranslation(QLXVector3::vectorWithX(px, current->y(), current->z()));
        else if (axis == 1)
            segment->setTranslation(QLXVector3::vectorWithX(current->x(), current->y(), pz));
        else
            segment->setTranslation(QLXVector3::vectorWithX(px, py, pz));
    }
    const QString name = nameForDistribution(axis);
    registerTranslationUndo(before, segments, name);
}
