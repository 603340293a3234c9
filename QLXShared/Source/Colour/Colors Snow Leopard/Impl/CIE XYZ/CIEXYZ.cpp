#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/CIE XYZ/CIEXYZ.h"

#include <QtCore/QVariantList>

#include <new>

const QStringList kSignatures {QStringLiteral("rXYZ"), QStringLiteral("gXYZ"), QStringLiteral("bXYZ"),
                               QStringLiteral("wtpt")};

namespace {

// ICC XYZType: 'XYZ ', 4 reserved bytes, then X, Y, Z as s15Fixed16Number.
constexpr std::uint32_t kXYZTypeSignature = 0x58595A20;
constexpr qsizetype kXYZTypeOneValueBytes = 20;

std::uint32_t bigEndianWord(const QByteArray &bytes, qsizetype offset)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData()) + offset;
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

} // namespace

template <typename T>
CIEXYZ<T>::CIEXYZ()
    : CIEXYZ(plat::DisplayIdentity::mainDisplayID())
{}

template <typename T>
CIEXYZ<T>::CIEXYZ(plat::DisplayID displayID)
    : m_data(new (std::nothrow) CIEXYZData<T>())
{
    if (!m_data)
        return;
    if (const ICCProfileRef profile = ICCProfile::createWithDisplayID(displayID))
        CIEXYZSetDataForDisplay(profile);
}

template <typename T> CIEXYZ<T>::CIEXYZ(const ICCProfileRef &profile)
{
    if (!profile)
        return;
    m_data = new (std::nothrow) CIEXYZData<T>();
    if (m_data)
        CIEXYZSetDataForDisplay(profile);
}

template <typename T> CIEXYZ<T>::CIEXYZ(const CIEXYZ &other)
{
    if (other.m_data)
        CIEXYZCopyData(*other.m_data);
}

template <typename T> CIEXYZ<T> &CIEXYZ<T>::operator=(const CIEXYZ &other)
{
    if (this == &other || !other.m_data)
        return *this;
    CIEXYZReleaseData();
    CIEXYZCopyData(*other.m_data);
    return *this;
}

template <typename T> CIEXYZ<T>::~CIEXYZ() { CIEXYZReleaseData(); }

template <typename T> void CIEXYZ<T>::CIEXYZCopyData(const CIEXYZData<T> &source)
{
    m_data = new (std::nothrow) CIEXYZData<T>();
    if (!m_data)
        return;
    for (int n = 0; n < 4; ++n)
        for (int c = 0; c < 3; ++c)
            m_data->xyz[n][c] = source.xyz[n][c];
    CIEXYZCreateDictionary(kSignatures);
}

template <typename T> void CIEXYZ<T>::CIEXYZReleaseData()
{
    delete m_data;
    m_data = nullptr;
}

template <typename T> const T *CIEXYZ<T>::row(int n) const { return m_data ? m_data->xyz[n] : nullptr; }

template <typename T> const T *CIEXYZ<T>::GetRedColorant() const { return row(0); }

template <typename T> const T *CIEXYZ<T>::GetGreenColorant() const { return row(1); }

template <typename T> const T *CIEXYZ<T>::GetBlueColorant() const { return row(2); }

template <typename T> const T *CIEXYZ<T>::GetMediaWhitePoint() const { return row(3); }

template <typename T> const QVariantMap *CIEXYZ<T>::GetDictionary() const
{
    return m_data && m_data->dictionary ? &*m_data->dictionary : nullptr;
}

template <typename T> bool CIEXYZ<T>::CIEXYZSetDataForDisplay(const ICCProfileRef &profile)
{
    if (!profile || !m_data)
        return false;
    for (int n = 0; n < 4; ++n) {
        if (!CIEXYZGetReferenceColor(profile, unsigned(n), kSignatures[n]))
            return false;
    }
    CIEXYZCreateDictionary(kSignatures);
    return true;
}

template <typename T>
bool CIEXYZ<T>::CIEXYZGetReferenceColor(const ICCProfileRef &profile, unsigned n, const QString &signature)
{
    if (!profile || !m_data || n > 3)
        return false;
    const std::optional<QByteArray> tag = profile->copyTag(signature);
    if (!tag || tag->size() < kXYZTypeOneValueBytes)
        return false;
    if (bigEndianWord(*tag, 0) != kXYZTypeSignature)
        return false;
    for (int c = 0; c < 3; ++c)
        m_data->xyz[n][c] = Fixed2Float(bigEndianWord(*tag, 8 + 4 * c));
    return true;
}

template <typename T> void CIEXYZ<T>::CIEXYZCreateDictionary(const QStringList &keys)
{
    if (!m_data)
        return;
    QVariantMap dictionary;
    for (int n = 0; n < 4 && n < keys.size(); ++n) {
        QVariantList values;
        for (int c = 0; c < 3; ++c)
            values.append(QVariant::fromValue<T>(m_data->xyz[n][c]));
        dictionary.insert(keys[n], values);
    }
    m_data->dictionary = std::move(dictionary);
}

template <typename T> T CIEXYZ<T>::Fixed2Float(std::uint32_t word)
{
    return static_cast<T>(static_cast<double>(static_cast<std::int32_t>(word)) / 65536.0);
}

template class CIEXYZ<float>;
template class CIEXYZ<double>;
