// The movie's file name: the pattern's texts joined, filtered, trimmed and
// cut, the container's extension, the numbering, and never the name of a
// file that exists. A recording reserves its name by creating the file
// exclusively, so two recordings started together cannot share one name.
#include "Presets/Preset.h"

#include "Models/FileNameToken.h"

#include "Platform/Desktop/LocalizedDateFormat.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "QLXAVFoundation/Source/Utils/QLXAVSystem.h"
#include "QLXSharedModern/Audio/Format/QLXAudioFormat.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kPresetNamingMaxCharacters = 100;
// Room kept in a name's 255 bytes for "-" and a number of up to 20 digits.
constexpr int kPresetNamingNumberRoom = 21;

QString presetNamingWithoutBlanks(QString text)
{
    text.remove(QLatin1Char(' '));
    text.remove(QChar(0x00A0));
    text.remove(QChar(0x202F));
    return text;
}

enum class PresetNamingProbe { Free, Taken, Failed };

// Whether the path is free; when reserving, creates the file exclusively.
PresetNamingProbe presetNamingProbe(const QString &path, bool reserve)
{
    if (!reserve)
        return QFileInfo::exists(path) || QFileInfo(path).isSymLink() ? PresetNamingProbe::Taken
                                                                      : PresetNamingProbe::Free;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return PresetNamingProbe::Free;
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink() ? PresetNamingProbe::Taken
                                                                  : PresetNamingProbe::Failed;
}

QString presetNamingNumbered(const QString &stem, int width, quint64 number, const QString &extension)
{
    QString numbered = QStringLiteral("%1-%2").arg(stem).arg(number, width, 10, QLatin1Char('0'));
    if (!extension.isEmpty())
        numbered += QLatin1Char('.') + extension;
    return numbered;
}

// The numbers n for which "<stem>-<n, at least `width` digits>.<extension>"
// is in the folder: one reading of the folder's names (no look at each file)
// when the first candidate is taken, so a folder of many numbered movies is
// not asked name by name.
std::vector<quint64> presetNamingTakenNumbers(const QString &folder, const QString &stem, int width,
                                              const QString &extension)
{
    std::vector<quint64> numbers;
    const QByteArray prefix = QFile::encodeName(stem + QLatin1Char('-'));
    const QByteArray suffix = extension.isEmpty() ? QByteArray() : QFile::encodeName(QLatin1Char('.') + extension);
    DIR *dir = opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir)
        return numbers;
    const std::string_view head(prefix.constData(), static_cast<size_t>(prefix.size()));
    const std::string_view tail(suffix.constData(), static_cast<size_t>(suffix.size()));
    while (const dirent *entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail))
            continue;
        const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
        quint64 number = 0;
        const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (failure != std::errc() || end != digits.data() + digits.size())
            continue;
        // Written with exactly the digits this number's name would have.
        const size_t length = std::to_string(number).size();
        if (digits.size() == std::max(static_cast<size_t>(width), length))
            numbers.push_back(number);
    }
    closedir(dir);
    return numbers;
}

} // namespace

QVariantList Preset::defaultOutputFileNamePattern() { return {QCoreApplication::translate("Preset", "Recording")}; }

QString Preset::tokenText(const QVariant &element, const QDateTime &time) const
{
    const auto token = plat::objectFromVariant<FileNameToken>(element);
    if (!token)
        return element.toString();
    switch (token->type()) {
    case FileNameToken::Date:
        return plat::localizedDateString(time, plat::DateFormatStyle::Medium, plat::DateFormatStyle::None)
            .replace(QLatin1Char('/'), QLatin1Char('-'));
    case FileNameToken::ReverseDate: return QLocale().toString(time, QStringLiteral("yyyy.MM.dd"));
    case FileNameToken::Time:
        return plat::localizedDateString(time, plat::DateFormatStyle::None, plat::DateFormatStyle::Medium)
            .replace(QLatin1Char(':'), QLatin1Char('.'));
    case FileNameToken::Random: {
        static const QString characters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXZY0123456789");
        QString text;
        for (int i = 0; i < 6; ++i)
            text.append(characters.at(static_cast<qsizetype>(QRandomGenerator::global()->generate() % 36)));
        return text;
    }
    case FileNameToken::Encoder: {
        const QString codec = outputVideoCodecActual();
        if (codec == plat::kVideoCodecH264)
            return QStringLiteral("H264");
        if (codec == plat::kVideoCodecJPEG)
            return QStringLiteral("JPEG");
        if (codec == plat::kVideoCodecProRes422)
            return QStringLiteral("ProRes422");
        if (codec == plat::kVideoCodecProRes4444)
            return QStringLiteral("ProRes4444");
        if (codec == plat::kVideoCodecHEVC)
            return QStringLiteral("HEVC");
        return QString();
    }
    case FileNameToken::Preset: return name();
    case FileNameToken::Size: return presetNamingWithoutBlanks(outputVideoSizeDescription());
    case FileNameToken::AudioCodec: {
        const auto format = outputAudioEncodingFormat();
        switch (format ? format->formatID() : 0) {
        case plat::kAudioFormatIDMPEG4AAC: return QStringLiteral("AAC");
        case plat::kAudioFormatIDLinearPCM: return QStringLiteral("PCM");
        case plat::kAudioFormatIDAppleLossless: return QStringLiteral("ALAC");
        case 0x696d6134: // 'ima4'
            return QStringLiteral("IMA4");
        default: return QString();
        }
    }
    case FileNameToken::FrameRate: return presetNamingWithoutBlanks(outputVideoFrameRateString());
    default: return token->typeName();
    }
}

QString Preset::resolvedOutputFolder() const
{
    const auto destination = outputFileDestination();
    return destination ? destination->path() : QString();
}

QString Preset::outputFileNameForTokens(const QVariantList &pattern, const QDateTime &time, bool recording)
{
    QString text;
    for (const QVariant &element : pattern)
        text += tokenText(element, time);
    text = ValidFileName::filterInvalidFileNameCharacters(text).trimmed();
    text = ValidFileName::leftCharacters(text, kPresetNamingMaxCharacters);
    const QString extension = QLXAVSystem::extensionForContainerType(outputFileContainer());
    // A name is one file in the output folder: at most 255 bytes with its
    // number and extension (100 characters of a script may take 400 bytes).
    const int room = 255 - kPresetNamingNumberRoom - (extension.isEmpty() ? 0 : 1 + extension.size());
    text = ValidFileName::truncatedToUtf8Bytes(text, room).trimmed();
    QString fileName = text;
    if (!extension.isEmpty())
        fileName += QLatin1Char('.') + extension;
    // Nothing usable: the caller falls back to the default pattern.
    if (text.isEmpty() || (extension.isEmpty() && (text == QLatin1String(".") || text == QLatin1String(".."))))
        return fileName;

    const QDir folder(resolvedOutputFolder());
    const bool sequential = sequentiallyNumberRecordings();
    const int width = sequential ? static_cast<int>(qBound<quint64>(1, outputFileNameNumberPadding(), 20)) : 1;
    QString candidate = sequential ? presetNamingNumbered(text, width, outputFileNameNumberCount(), extension)
                                   : fileName;

    // Only a real recording reserves its name.
    const bool reserve = recording;
    quint64 n = sequential ? outputFileNameNumberCount() + 1 : 2;
    if (presetNamingProbe(folder.filePath(candidate), reserve) == PresetNamingProbe::Taken) {
        // Which of the numbers from n on are taken: the first free one lies
        // within as many places as the folder has taken numbers.
        const std::vector<quint64> numbers = presetNamingTakenNumbers(folder.path(), text, width, extension);
        std::vector<bool> taken(numbers.size() + 1);
        for (quint64 number : numbers)
            if (number >= n && number - n < taken.size())
                taken[number - n] = true;
        const quint64 first = n;
        size_t next = 0;
        for (;;) {
            while (next < taken.size() && taken[next])
                ++next;
            n = first + next + 1;
            candidate = presetNamingNumbered(text, width, n - 1, extension);
            ++next;
            // Asked again: the folder may have changed since it was read.
            if (presetNamingProbe(folder.filePath(candidate), reserve) != PresetNamingProbe::Taken)
                break;
        }
    }
    if (recording && sequential)
        setOutputFileNameNumberCount(n);
    return candidate;
}

QString Preset::outputFileNameForRecordingTime(const QDateTime &time, bool recording)
{
    const QString name = outputFileNameForTokens(outputFileNamePattern(), time, recording);
    const QString extension = QLXAVSystem::extensionForContainerType(outputFileContainer());
    // Nothing of the pattern is left (only the extension), or the name is no
    // file of its own ("." or ".." with a container without extension).
    const bool noStem = name.isEmpty() || (!extension.isEmpty() && name == QLatin1Char('.') + extension);
    if (!noStem && ValidFileName::isConfinedFileName(name))
        return name;
    return outputFileNameForTokens(defaultOutputFileNamePattern(), time, recording);
}

QString Preset::exampleOutputFileName() const
{
    return const_cast<Preset *>(this)->outputFileNameForRecordingTime(now(), false);
}

QString Preset::reserveOutputFilePathForRecordingTime(const QDateTime &time, plat::ErrorPtr *error)
{
    const QString folder = resolvedOutputFolder();
    const QString name = outputFileNameForRecordingTime(time, true);
    const QString path = ValidFileName::confinedPath(folder, name, error);
    if (path.isEmpty())
        return QString();
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = plat::Error::make(
                QStringLiteral("Preset"), 1,
                QCoreApplication::translate("Preset", "Cannot create the movie file %1 in %2.").arg(name, folder));
        return QString();
    }
    return path;
}
