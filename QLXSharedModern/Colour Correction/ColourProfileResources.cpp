#include "QLXSharedModern/Colour Correction/ColourProfileResources.h"

#include "QLXSharedModern/Colour Correction/ColourProfile.h"

#include "QLXShared/Source/Categories/StringResourceExpansion.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

// Profiles larger than this are not read as resources.
constexpr qint64 kMaximumProfileBytes = 64 * 1024 * 1024;

QByteArray builtInData(const QString &name)
{
    ColourProfilePtr profile;
    if (name == QLatin1String("HDTV"))
        profile = ColourProfile::createHDTV();
    else if (name == QLatin1String("sRGB"))
        profile = ColourProfile::createSRGB();
    else if (name == QLatin1String("SMPTE-C"))
        profile = ColourProfile::createSMPTEC();
    else if (name == QLatin1String("EBU3213_PAL"))
        profile = ColourProfile::createEBU3213PAL();
    return profile ? profile->iccData() : QByteArray();
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String("..")
           && name != QLatin1String(".");
}

} // namespace

QString ColourProfileResources::installedProfilesFolderPath()
{
    return StringResourceExpansion::resourceFolderPath() + QStringLiteral("/Colour Profiles");
}

QStringList ColourProfileResources::resourceFileNames()
{
    QStringList names = {QStringLiteral("HDTV.icc"), QStringLiteral("sRGB.icc"), QStringLiteral("SMPTE-C.icc"),
                         QStringLiteral("EBU3213_PAL.icc")};
    const QDir folder(installedProfilesFolderPath());
    names += folder.entryList(QDir::Files | QDir::Readable);
    names.removeDuplicates();
    names.sort();
    return names;
}

QByteArray ColourProfileResources::dataForResource(const QString &name, const QString &extension)
{
    if (!isPlainName(name) || extension.contains(QLatin1Char('/')))
        return QByteArray();
    const QString fileName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    QFile installed(QDir(installedProfilesFolderPath()).filePath(fileName));
    if (installed.exists()) {
        if (installed.size() > kMaximumProfileBytes || !installed.open(QIODevice::ReadOnly))
            return QByteArray();
        return installed.readAll();
    }
    return extension == ColourProfileResources::kIccExtension ? builtInData(name) : QByteArray();
}
