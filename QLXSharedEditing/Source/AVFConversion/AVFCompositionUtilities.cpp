#include "QLXSharedEditing/Source/AVFConversion/AVFCompositionUtilities.h"

#include "QLXSharedEditing/Source/AVFConversion/AVFConvertedSegment.h"
#include "QLXSharedEditing/Source/AVFConversion/AVFConverter.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtGui/QImageReader>

namespace AVFCompositionUtilities {

plat::Composition::Track &findOrCreateSuitableTrackFor(plat::Composition &composition,
                                                       const AVFConvertedSegment &segment,
                                                       plat::MediaAssetTrack::MediaType mediaType)
{
    const plat::MediaTimeRange target = segment.targetTimeRange();
    for (const auto &track : composition.tracks()) {
        if (track->mediaType() != mediaType)
            continue;
        const bool busy = std::any_of(track->segments().begin(), track->segments().end(), [&](const auto &placed) {
            const plat::MediaTimeRange overlap = target.intersectionWith(placed.targetRange);
            return overlap.isValid() && overlap.duration().value() > 0;
        });
        if (!busy)
            return *track;
    }
    return composition.addMutableTrack(mediaType, segment.uniqueID());
}

void dumpCompositionToNSString(const plat::Composition &composition, const AVFConverter &converter, QString &appendTo)
{
    const QString lineEnd = QStringLiteral("\r\n");
    appendTo += QStringLiteral(" (1) Project->AVF Converted Segments:") + lineEnd;
    int segmentNumber = 0;
    for (const auto &converted : converter.convertedSegments()) {
        const auto segment = converted->segment();
        appendTo += plat::format("  - [%d] Converted Segment: %@, %@", ++segmentNumber,
                                 segment ? segment->readableUID() : QStringLiteral("<n/a>"), converted->description())
                    + lineEnd;
        int trackNumber = 0;
        for (const auto &track : converted->convertedTracks())
            appendTo += plat::format("  --  [%d] Converted Track: %@", ++trackNumber, track->description()) + lineEnd;
    }
    appendTo += plat::format(" (2) AVF Composition: %@", composition.description()) + lineEnd;
    int trackNumber = 0;
    for (const auto &track : composition.tracks()) {
        appendTo += plat::format("  - Track %d: %@", ++trackNumber, track->description()) + lineEnd;
        int segmentInTrack = 0;
        for (const auto &placed : track->segments())
            appendTo += plat::format("  -- CTSeg %d: %@", ++segmentInTrack, placed.description()) + lineEnd;
    }
}

} // namespace AVFCompositionUtilities

namespace UTIUtils {

bool isFileAPublicMovie(const QString &path)
{
    if (path.isEmpty() || QFileInfo(path).suffix().isEmpty())
        return false;
    // By the name's extension alone, as the type database answers it.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    if (type.name().startsWith(QLatin1String("video/")))
        return true;
    for (const QString &parent : type.allAncestors()) {
        if (parent.startsWith(QLatin1String("video/")))
            return true;
    }
    return false;
}

QStringList allowableAudioVisualUTIs()
{
    QStringList types = {
        QStringLiteral("video/quicktime"),  QStringLiteral("video/mp4"),    QStringLiteral("video/x-m4v"),
        QStringLiteral("video/x-matroska"), QStringLiteral("video/webm"),   QStringLiteral("video/x-msvideo"),
        QStringLiteral("video/mpeg"),       QStringLiteral("audio/mp4"),    QStringLiteral("audio/mpeg"),
        QStringLiteral("audio/aac"),        QStringLiteral("audio/x-wav"),  QStringLiteral("audio/flac"),
        QStringLiteral("audio/ogg"),        QStringLiteral("audio/x-aiff"),
    };
    for (const QByteArray &image : QImageReader::supportedMimeTypes()) {
        const QString name = QString::fromLatin1(image);
        if (!types.contains(name))
            types.append(name);
    }
    return types;
}

} // namespace UTIUtils
