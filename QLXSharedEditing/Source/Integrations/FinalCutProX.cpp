#include "QLXSharedEditing/Source/Integrations/FinalCutProX.h"

#include "QLXShared/Source/Categories/FileManagerTemporaryNames.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Desktop/Opener.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Media/MediaAsset.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QXmlStreamWriter>

const QString FinalCutProX::kImportFileName = QStringLiteral("Vortiq Kelvane Import.fcpxml");
const QString FinalCutProX::kEventName = QStringLiteral("Vortiq Kelvane Imports");

namespace {

QString fcpDurationText(const plat::MediaTime &duration)
{
    return plat::format("%lfs", duration.isNumeric() ? duration.seconds() : 0.0);
}

QByteArray buildFcpDocument(const plat::MediaAsset &asset, const QUrl &movieURL, const QUrl &libraryLocation)
{
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("fcpxml"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.5"));

    xml.writeStartElement(QStringLiteral("import-options"));
    xml.writeEmptyElement(QStringLiteral("option"));
    xml.writeAttribute(QStringLiteral("key"), QStringLiteral("copy assets"));
    xml.writeAttribute(QStringLiteral("value"), QStringLiteral("1"));
    if (libraryLocation.isValid() && !libraryLocation.isEmpty()) {
        xml.writeEmptyElement(QStringLiteral("option"));
        xml.writeAttribute(QStringLiteral("key"), QStringLiteral("library location"));
        xml.writeAttribute(QStringLiteral("value"), libraryLocation.toString(QUrl::FullyEncoded));
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("resources"));
    xml.writeEmptyElement(QStringLiteral("asset"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("r1"));
    xml.writeAttribute(QStringLiteral("src"), movieURL.toString(QUrl::FullyEncoded));
    xml.writeEndElement();

    const QString duration = fcpDurationText(asset.duration());
    xml.writeStartElement(QStringLiteral("library"));
    xml.writeStartElement(QStringLiteral("event"));
    xml.writeAttribute(QStringLiteral("name"), FinalCutProX::kEventName);
    xml.writeStartElement(QStringLiteral("clip"));
    xml.writeAttribute(QStringLiteral("name"), QFileInfo(movieURL.toLocalFile()).completeBaseName());
    xml.writeAttribute(QStringLiteral("duration"), duration);
    xml.writeStartElement(QStringLiteral("video"));
    xml.writeAttribute(QStringLiteral("ref"), QStringLiteral("r1"));
    xml.writeAttribute(QStringLiteral("duration"), duration);
    int number = 0;
    for (const plat::MediaAssetTrackPtr &track : asset.tracksWithMediaType(plat::MediaAssetTrack::MediaType::Audio)) {
        ++number;
        xml.writeEmptyElement(QStringLiteral("audio"));
        xml.writeAttribute(QStringLiteral("lane"), QStringLiteral("-1"));
        xml.writeAttribute(QStringLiteral("ref"), QStringLiteral("r1"));
        xml.writeAttribute(QStringLiteral("srcID"), QString::number(number));
        xml.writeAttribute(QStringLiteral("duration"), fcpDurationText(track->timeRange().duration()));
    }
    xml.writeEndElement(); // video
    xml.writeEndElement(); // clip
    xml.writeEndElement(); // event
    xml.writeEndElement(); // library
    xml.writeEndElement(); // fcpxml
    xml.writeEndDocument();
    return document;
}

} // namespace

std::shared_ptr<FinalCutProX> FinalCutProX::create() { return std::make_shared<FinalCutProX>(); }

QUrl FinalCutProX::libraryLocation() const
{
    std::lock_guard lock(m_mutex);
    return m_libraryLocation;
}

void FinalCutProX::setLibraryLocation(const QUrl &location)
{
    std::lock_guard lock(m_mutex);
    m_libraryLocation = location;
}

QString FinalCutProX::importFilePath()
{
    const std::optional<QString> folder = FileManagerNameForTempFile::temporaryDirectory();
    if (!folder)
        return {};
    return QDir(*folder).filePath(kImportFileName);
}

void FinalCutProX::xmlToShareFile(const QUrl &movieURL, DocumentHandler handler)
{
    if (!handler)
        return;
    const QString path = movieURL.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "File not found, %@", path.isEmpty() ? movieURL.toString() : path);
        handler(false, error, {});
        return;
    }
    const QUrl library = libraryLocation();
    // The tracks are read on a worker; the block keeps this object alive.
    plat::DispatchQueue::global()->async([self = shared_from_this(), movieURL, path, library, handler] {
        (void)self;
        plat::ErrorPtr openError;
        const auto asset = plat::MediaAsset::assetWithPath(path, &openError);
        if (!asset) {
            plat::ErrorPtr error;
            ErrorDomain::setError(&error, "Couldn't load the asset %@", movieURL.toString());
            handler(false, error, {});
            return;
        }
        handler(true, nullptr,
                buildFcpDocument(*asset, QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), library));
    });
}

void FinalCutProX::openURLForImportIntoFCP(const QUrl &movieURL, const QString &application, ImportHandler handler)
{
    if (!handler)
        throw plat::Exception(QStringLiteral("NilHandler"), QStringLiteral("A handler is required"));
    xmlToShareFile(movieURL,
                   [application, handler](bool success, const plat::ErrorPtr &buildError, const QByteArray &document) {
                       if (!success) {
                           handler(false, buildError);
                           return;
                       }
                       const QString path = importFilePath();
                       QSaveFile file(path);
                       const bool written = !path.isEmpty() && file.open(QIODevice::WriteOnly)
                                            && file.write(document) == document.size() && file.commit();
                       if (!written) {
                           plat::ErrorPtr error;
                           ErrorDomain::setError(&error, "Couldn't write the FCP XML to file %@",
                                                 path.isEmpty() ? kImportFileName : path);
                           handler(false, error);
                           return;
                       }
                       plat::ErrorPtr openError;
                       if (!plat::Opener::shared()->openFileWithApplication(path, application, &openError)) {
                           plat::ErrorPtr error;
                           ErrorDomain::setError(&error, "Couldn't open %@ with %@: %@", path, application,
                                                 openError ? openError->localizedDescription() : QString());
                           handler(false, error);
                           return;
                       }
                       handler(true, nullptr);
                   });
}
