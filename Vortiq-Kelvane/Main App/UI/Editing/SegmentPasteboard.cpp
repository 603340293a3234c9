#include "UI/Editing/SegmentPasteboard.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QMimeData>
#include <QtCore/QVariantList>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

QByteArray SegmentPasteboard::archiveOfSegments(const SegmentList &segments)
{
    QVariantList archives;
    for (const auto &segment : segments) {
        if (segment)
            archives.append(segment->pasteboardPropertyListForType(BasicSegment::kPasteboardTypeArrayOfSegments));
    }
    return plat::KeyedArchiver::archivedDataWithRootValue(archives);
}

SegmentPasteboard::SegmentList SegmentPasteboard::segmentsFromArchive(const QByteArray &data, plat::ErrorPtr *error)
{
    // The outer list holds plain values only: no class is admitted there.
    const QVariant root = plat::KeyedUnarchiver::unarchivedObjectOfClasses({}, data, error);
    if (root.typeId() != QMetaType::QVariantList) {
        if (error && !*error)
            ErrorDomain::setError(error, kErrorInvalidArgument, "The clipboard does not hold a list of segments");
        return {};
    }
    const QVariantList archives = root.toList();
    if (archives.size() > kMaximumSegments) {
        ErrorDomain::setError(error, kErrorInvalidArgument, "The clipboard holds too many segments (%@)",
                              QString::number(archives.size()));
        return {};
    }
    SegmentList segments;
    for (const QVariant &archive : archives) {
        if (archive.typeId() != QMetaType::QByteArray) {
            ErrorDomain::setError(error, kErrorInvalidArgument, "The clipboard holds something that is not a segment");
            return {};
        }
        auto segment = BasicSegment::segmentFromPasteboardPropertyList(archive.toByteArray(), error);
        if (!segment) {
            if (error && !*error)
                ErrorDomain::setError(error, kErrorInvalidArgument, "A segment on the clipboard cannot be read");
            return {};
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

void SegmentPasteboard::writeSegments(const SegmentList &segments)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (segments.empty())
        return;
    auto *data = new QMimeData;
    data->setData(BasicSegment::kPasteboardTypeArrayOfSegments, archiveOfSegments(segments));
    clipboard->setMimeData(data);
}

bool SegmentPasteboard::canReadSegments()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(BasicSegment::kPasteboardTypeArrayOfSegments);
}

SegmentPasteboard::SegmentList SegmentPasteboard::readSegments(plat::ErrorPtr *error)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(BasicSegment::kPasteboardTypeArrayOfSegments)) {
        ErrorDomain::setError(error, kErrorInvalidArgument, "The clipboard holds no segments");
        return {};
    }
    return segmentsFromArchive(data->data(BasicSegment::kPasteboardTypeArrayOfSegments), error);
}
