#pragma once
// The ICC profiles among the modern library's resources: the ones built into
// the library ("HDTV": Rec. 709 primaries and transfer curve; "SMPTE-C" and
// "EBU3213_PAL": the NTSC and PAL primaries with that curve; "sRGB") and any
// ".icc" file installed in the application's resource folder under
// "Colour Profiles", which takes precedence over a built-in one of the same
// name.
//
// Threads: stateless apart from the built-in profiles' bytes, made once; any
// thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QLXSHAREDMODERN_EXPORT ColourProfileResources
{
public:
    // The file-name extension of colour profiles ("icc").
    static inline const QString kIccExtension = QStringLiteral("icc");

    // "<application resource folder>/Colour Profiles".
    static QString installedProfilesFolderPath();
    // The file names of every resource ("HDTV.icc", ...), sorted, each once.
    static QStringList resourceFileNames();
    // The bytes of the resource with the name and the extension; empty when
    // there is no such resource. Names holding a path separator or ".." are
    // refused (empty).
    static QByteArray dataForResource(const QString &name, const QString &extension);
};
