#include "Models/FileNameToken.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <bitset>
#include <memory>
#include <mutex>

const QString kPasteboardFileNameTokenType = QStringLiteral("com.quillobrantex.fileNameTokenType");
const QString FileNameToken::kClassName = QStringLiteral("FileNameToken");
const QString FileNameToken::kTypeKey = QStringLiteral("self.type");

namespace {

[[maybe_unused]] const bool kFileNameTokenRegistered = plat::registerArchiveClassWhenLoaded<FileNameToken>(
    FileNameToken::kClassName, plat::ArchiveClassRegistry::kRootClassName,
    [] { return std::make_shared<FileNameToken>(); });

struct FileNameTokenTexts
{
    const char *name;
    const char *description;
};

constexpr FileNameTokenTexts kFileNameTokenTexts[] = {
    {"Date", "The date of the recording"},
    {"ReverseDate", "The date in YYYY.MM.DD form"},
    {"Time", "The time of the recording"},
    {"Sequence", "The next number in the sequence"},
    {"Random", "A random string of letters and numbers"},
    {"Encoder", "The name of the video encoder used"},
    {"Extension", "The extension of the video file"},
    {"Preset", "The name of the preset used"},
    {"Size", "The size of the video"},
    {"Audio Codec", "The name of the audio encoder used"},
    {"Frame Rate", "The output frame rate of the video"},
};

const QString kFileNameErrorDomain = QStringLiteral("ValidFileName");

} // namespace

FileNameToken::FileNameToken(quint64 type)
    : m_type(type)
{}

std::shared_ptr<FileNameToken> FileNameToken::tokenWithType(quint64 type)
{
    return std::make_shared<FileNameToken>(type);
}

std::vector<std::shared_ptr<FileNameToken>> FileNameToken::allTokens()
{
    std::vector<std::shared_ptr<FileNameToken>> tokens;
    for (quint64 type : {Date, ReverseDate, Time, Random, Preset, Encoder, Size, FrameRate, AudioCodec})
        tokens.push_back(tokenWithType(type));
    return tokens;
}

QString FileNameToken::typeName() const
{
    if (m_type > FrameRate)
        return QString();
    return QCoreApplication::translate("FileNameToken", kFileNameTokenTexts[m_type].name);
}

QString FileNameToken::typeDescription() const
{
    if (m_type > FrameRate)
        return QString();
    return QCoreApplication::translate("FileNameToken", kFileNameTokenTexts[m_type].description);
}

QString FileNameToken::description() const { return QStringLiteral("<FileNameToken: %1>").arg(typeName()); }

QByteArray FileNameToken::pasteboardPropertyList() const
{
    return plat::KeyedArchiver::archivedDataWithRootObject(std::make_shared<FileNameToken>(m_type));
}

std::shared_ptr<FileNameToken> FileNameToken::tokenFromPasteboardPropertyList(const QByteArray &data,
                                                                              plat::ErrorPtr *error)
{
    return plat::KeyedUnarchiver::unarchivedObjectOfClass<FileNameToken>(data, error);
}

void FileNameToken::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeInt64(static_cast<qint64>(m_type), kTypeKey);
}

bool FileNameToken::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_type = static_cast<quint64>(coder.decodeInt64(kTypeKey));
    return true;
}

namespace ValidFileName {

namespace {

constexpr char32_t kFileNameCodePointCount = 0x110000;

// Built once, on the first use from any thread, and only read afterwards.
const std::bitset<kFileNameCodePointCount> &invalidFileNameCharacters()
{
    static std::once_flag once;
    static std::unique_ptr<std::bitset<kFileNameCodePointCount>> set;
    std::call_once(once, [] {
        set = std::make_unique<std::bitset<kFileNameCodePointCount>>();
        for (char32_t c = 0; c < kFileNameCodePointCount; ++c) {
            const QChar::Category category = QChar::category(c);
            const QChar::UnicodeVersion version = QChar::unicodeVersion(c);
            if (category == QChar::Other_Control || category == QChar::Other_Format || QChar::isNonCharacter(c)
                || version == QChar::Unicode_Unassigned || version > QChar::Unicode_3_2)
                set->set(c);
        }
        for (char32_t c : U"/:\\?%*|\"<>^")
            if (c != 0)
                set->set(c);
    });
    return *set;
}

} // namespace

QString filterInvalidFileNameCharacters(const QString &text)
{
    const auto &invalid = invalidFileNameCharacters();
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            const char32_t c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            if (!invalid.test(c)) {
                result.append(unit);
                result.append(text.at(i + 1));
            }
            ++i;
        } else if (!unit.isSurrogate() && !invalid.test(unit.unicode())) {
            result.append(unit); // a lone half of a pair is no character: dropped
        }
    }
    return result;
}

QString leftCharacters(const QString &text, int maxCharacters)
{
    qsizetype end = 0;
    for (int n = 0; n < maxCharacters && end < text.size(); ++n)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate() ? 2 : 1;
    return text.left(end);
}

bool isConfinedFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    return name.toUtf8().size() <= 255;
}

QString confinedPath(const QString &folder, const QString &name, plat::ErrorPtr *error)
{
    if (!isConfinedFileName(name)) {
        if (error)
            *error = plat::Error::make(kFileNameErrorDomain, 1,
                                       QStringLiteral("\"%1\" cannot be used as a file name.").arg(name));
        return QString();
    }
    const QString path = QDir(folder).filePath(name);
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(QDir(folder).absolutePath())) {
        if (error)
            *error = plat::Error::make(
                kFileNameErrorDomain, 2,
                QStringLiteral("The file \"%1\" would not be in the folder %2.").arg(name, folder));
        return QString();
    }
    return path;
}

QString truncatedToUtf8Bytes(const QString &name, int maxBytes)
{
    QString result;
    int bytes = 0;
    const QList<uint> codePoints = name.toUcs4();
    for (uint c : codePoints) {
        const char32_t one = static_cast<char32_t>(c);
        const QString character = QString::fromUcs4(&one, 1);
        const int size = static_cast<int>(character.toUtf8().size());
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        result.append(character);
    }
    return result;
}

} // namespace ValidFileName
