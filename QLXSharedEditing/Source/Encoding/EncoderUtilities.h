#pragma once
// Names of an encode's temporary files: beside the final movie, named after
// it with a hyphen and a unique part ("Clip-video.mov", "Clip-audio.mov").
#include "QLXSharedEditingExport.h"

#include <QtCore/QString>

#include <memory>

class ExportOption;

class QLXSHAREDEDITING_EXPORT EncoderUtilities
{
public:
    // In the base file's folder: "<base name without extension>-<uniqueBit>"
    // with the export option's video extension.
    static QString temporaryURLUsingBase(const QString &basePath, const QString &uniqueBit,
                                         const std::shared_ptr<ExportOption> &exportOption);

    // The first of "<uniqueBit>", "<uniqueBit>-2", "<uniqueBit>-3", ... whose
    // file does not exist yet. A file already at a temporary name may be
    // somebody's own, so an encode never writes over or removes it.
    static QString unusedTemporaryURLUsingBase(const QString &basePath, const QString &uniqueBit,
                                               const std::shared_ptr<ExportOption> &exportOption);
};
