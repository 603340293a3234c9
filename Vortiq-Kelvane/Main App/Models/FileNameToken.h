#pragma once
// One placeholder of a movie file-name pattern (a preset's
// outputFileNamePattern is a list of tokens and literal strings), and the
// checks every file name built from a pattern goes through.
//
// A token holds only its type code; codes are archived ("self.type"), so the
// numbering never changes. Tokens compare by identity.
//
// Threads: a token is owned by the pattern that holds it (main thread); the
// filter functions are thread-safe.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <vector>

VORTIQKELVANEAPP_EXPORT extern const QString kPasteboardFileNameTokenType; // "com.quillobrantex.fileNameTokenType"

class VORTIQKELVANEAPP_EXPORT FileNameToken : public plat::Coding
{
public:
    static const QString kClassName; // "FileNameToken"
    static const QString kTypeKey; // "self.type"
    enum Type : quint64 {
        Date = 0,
        ReverseDate = 1,
        Time = 2,
        Sequence = 3,
        Random = 4,
        Encoder = 5,
        Extension = 6,
        Preset = 7,
        Size = 8,
        AudioCodec = 9,
        FrameRate = 10,
    };

    FileNameToken() = default;
    explicit FileNameToken(quint64 type);
    static std::shared_ptr<FileNameToken> tokenWithType(quint64 type);
    // The offered tokens, new each call: Date, ReverseDate, Time, Random,
    // Preset, Encoder, Size, Frame Rate, Audio Codec.
    static std::vector<std::shared_ptr<FileNameToken>> allTokens();

    quint64 type() const { return m_type; }
    void setType(quint64 type) { m_type = type; }
    // Localised; null for a code outside 0-10.
    QString typeName() const;
    QString typeDescription() const;
    QString description() const; // "<FileNameToken: %@>"

    // Pasteboard form: the keyed archive of the token.
    QByteArray pasteboardPropertyList() const;
    static std::shared_ptr<FileNameToken> tokenFromPasteboardPropertyList(const QByteArray &data,
                                                                          plat::ErrorPtr *error = nullptr);

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    quint64 m_type = Date;
};

namespace ValidFileName {

// The text without control characters (Cc, Cf), non-characters, code points
// Unicode 3.2 does not define (newer ones included), halves of surrogate
// pairs standing alone, and the characters / : \ ? % * | " < > ^. Nothing
// replaces them. The set is built once, on the first call from any thread.
VORTIQKELVANEAPP_EXPORT QString filterInvalidFileNameCharacters(const QString &text);

// The first `maxCharacters` characters (a surrogate pair is one character).
VORTIQKELVANEAPP_EXPORT QString leftCharacters(const QString &text, int maxCharacters);

// Whether a name can stand as one file in a folder: one path component, not
// empty, not "." or "..", at most 255 bytes in UTF-8.
VORTIQKELVANEAPP_EXPORT bool isConfinedFileName(const QString &name);

// folder/name when the name is confined and the result lies directly in that
// folder; null and *error otherwise.
VORTIQKELVANEAPP_EXPORT QString confinedPath(const QString &folder, const QString &name,
                                             plat::ErrorPtr *error = nullptr);

// The first `maxBytes` bytes' worth of whole characters of a name (never
// splitting a surrogate pair).
VORTIQKELVANEAPP_EXPORT QString truncatedToUtf8Bytes(const QString &name, int maxBytes);

} // namespace ValidFileName
