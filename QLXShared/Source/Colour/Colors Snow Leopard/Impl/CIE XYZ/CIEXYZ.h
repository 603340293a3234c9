#pragma once
// The CIE 1931 XYZ values of a profile's red, green and blue colorants and of
// its media white point, read once from the profile's "rXYZ", "gXYZ", "bXYZ"
// and "wtpt" tags, and the same values as a dictionary keyed by tag signature.
//
// Values are read while the object is constructed (or copied) and never change
// afterwards.
//
// Threads: not thread-safe; one object belongs to one thread at a time.
#include "Platform/Display/DisplayIdentity.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/ICCProfile.h"
#include "QLXSharedExport.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <cstdint>

// The tag signatures of the colorants and the white point, in table order.
// They are also the keys of the dictionary.
QLXSHARED_EXPORT extern const QStringList kSignatures;

// The table of four colours and the dictionary made from it.
template <typename T> struct CIEXYZData
{
    // Rows: red, green, blue colorant, media white point; columns X, Y, Z.
    // Rows that were never read hold 0.
    T xyz[4][3] = {};
    // Key: tag signature; value: a QVariantList of X, Y, Z as QVariants of T.
    // Absent until made (only after all four rows were read).
    std::optional<QVariantMap> dictionary;
};

template <typename T> class QLXSHARED_EXPORT CIEXYZ
{
public:
    // The colorants of the main display's profile.
    CIEXYZ();
    // The colorants of a display's profile.
    explicit CIEXYZ(plat::DisplayID displayID);
    // The colorants of a profile; no profile gives an object without a record.
    explicit CIEXYZ(const ICCProfileRef &profile);
    CIEXYZ(const CIEXYZ &other);
    // Copies unless other is this object or has no record.
    CIEXYZ &operator=(const CIEXYZ &other);
    ~CIEXYZ();

    // X, Y, Z of each row; null without a record.
    const T *GetRedColorant() const;
    const T *GetGreenColorant() const;
    const T *GetBlueColorant() const;
    const T *GetMediaWhitePoint() const;
    // Owned by this object; null without a record or when not all four were read.
    const QVariantMap *GetDictionary() const;

    // Reads the four tags in order, stopping at the first that cannot be
    // read; makes the dictionary when all four were read and answers whether
    // they were.
    bool CIEXYZSetDataForDisplay(const ICCProfileRef &profile);
    // Reads one XYZType tag into row n (0 to 3). A missing tag, a tag of
    // another type or one shorter than an XYZType with one value (20 bytes)
    // answers false and leaves the row as it was.
    bool CIEXYZGetReferenceColor(const ICCProfileRef &profile, unsigned n, const QString &signature);
    // Makes the dictionary from the table under the given keys.
    void CIEXYZCreateDictionary(const QStringList &keys);

    // A big-endian s15Fixed16Number as T: the signed 32-bit value / 65536.
    static T Fixed2Float(std::uint32_t word);

private:
    void CIEXYZCopyData(const CIEXYZData<T> &source);
    void CIEXYZReleaseData();
    const T *row(int n) const;

    CIEXYZData<T> *m_data = nullptr;
};

extern template class CIEXYZ<float>;
extern template class CIEXYZ<double>;
