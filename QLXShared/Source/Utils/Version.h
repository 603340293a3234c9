#pragma once
// A version of the operating system, the application or a bundle: three
// numbers and a separate build number (an application's bundle version, 0
// when not set). Comparable, hashable, copyable and archivable under the
// class name "Version".
//
// The operating-system predicates (isMojaveOrAbove, ...) belong to the
// platform release numbering the rest of the system gates on: each requires a
// major number of exactly 10; any other major number answers false to all.
//
// Threads: values are immutable in practice once made; the setters exist for
// decoding and callers that build one by hand. Not locked: share a Version
// between threads only once nobody changes it (Utils::systemVersion() answers
// a shared const one).
#include "QLXSharedExport.h"

#include "Platform/Foundation/Coding.h"

#include <QtCore/QString>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLXSHARED_EXPORT Version : public plat::Coding
{
public:
    static const QString kClassName; // "Version"
    // Archive keys.
    static const QString kMajorKey; // "major", 32-bit
    static const QString kMinorKey; // "minor", 32-bit
    static const QString kBuildKey; // "build", 32-bit
    static const QString kVersionKey; // "version", the build number truncated to 32 bits
    static const QString kVersion64Key; // "version64", the whole build number

    Version() = default;
    Version(std::int32_t major, std::int32_t minor, std::int32_t build, std::int64_t version = 0);
    Version(const Version &) = default;
    Version &operator=(const Version &) = default;
    ~Version() override;

    // --- Making versions -----------------------------------------------------
    // "10.13.6" gives 10, 13, 6; "2.1b4" gives 2, 1, 0: each of the first three
    // pieces between dots gives its leading decimal number (0 when it has
    // none); missing pieces stay 0 and further ones are ignored. A null string
    // gives null.
    static std::shared_ptr<Version> versionWithString(const QString &versionString);
    // The version in "<bundlePath>/Contents/Info.plist" (its
    // "CFBundleShortVersionString"); null, with an error logged, when the
    // file cannot be read.
    static std::shared_ptr<Version> versionForBundle(const QString &bundlePath);
    // The running application's version: its bundle's
    // "CFBundleShortVersionString", with the build number (version()) the
    // leading integer of "CFBundleVersion" when the bundle has that key (see
    // plat::Bundle: the Info.plist, else the values compiled in); null when
    // there is no short version.
    static std::shared_ptr<Version> applicationVersion();
    // A copy of the same class with all four fields.
    virtual std::shared_ptr<Version> copy() const;

    // --- Fields --------------------------------------------------------------
    std::int32_t major() const { return m_major; }
    void setMajor(std::int32_t major) { m_major = major; }
    std::int32_t minor() const { return m_minor; }
    void setMinor(std::int32_t minor) { m_minor = minor; }
    std::int32_t build() const { return m_build; }
    void setBuild(std::int32_t build) { m_build = build; }
    std::int64_t version() const { return m_version; }
    void setVersion(std::int64_t version) { m_version = version; }

    // major * 100 + minor * 10 + build + version / 10 (integer division).
    double asNumeric() const;
    // "major.minor.build".
    QString description() const;
    // "major.minor.build (version)".
    QString longDescription() const;

    // --- Comparison ----------------------------------------------------------
    // True for the same object; false for null or an object of another class;
    // otherwise isEqualToVersion().
    bool isEqual(const Version *other) const;
    // All four fields equal.
    bool isEqualToVersion(const Version &other) const;
    // -1, 0 or 1: by major, then minor, then build, then the build number
    // (-1 when this version is the smaller).
    int compare(const Version &other) const;
    friend bool operator==(const Version &a, const Version &b) { return a.isEqualToVersion(b); }
    friend QLXSHARED_EXPORT std::strong_ordering operator<=>(const Version &a, const Version &b);
    // major * 29791 + minor * 961 + build * 31 + version, wrapping in 64 bits.
    std::uint64_t hash() const;

    // True when `earlier` is null, when this major number is the larger, or
    // with equal majors when this minor number is the larger.
    bool isMajorOSUpgradeFrom(const Version *earlier) const;

    // --- Machine -------------------------------------------------------------
    // The machine's hardware model name (the firmware's product name, ASCII);
    // none when the system reports no value. Independent of the version.
    static std::optional<QString> modelIdentifier();
    // The model identifier contains "Parallels".
    static bool isParallelsVM();

    // --- Operating-system predicates (major must be 10) --------------------------
    bool isTiger() const;
    bool isTigerOrAbove() const;
    bool isLeopard() const;
    bool isTenFiveOrAbove() const;
    bool isSnowLeopard() const;
    bool isSnowLeopardOrAbove() const;
    bool isLion() const;
    bool isLionOrAbove() const;
    bool isLionVersion0OrVersion1() const;
    bool isMountainLionOrAbove() const;
    bool isMountainLion() const;
    bool isMountainLionOrBelow() const;
    bool isMavericks() const;
    bool isMavericksOrAbove() const;
    bool isYosemiteOrAbove() const;
    bool isYosemiteOrBelow() const;
    bool isElCapitanOrAbove() const;
    bool isElCapitanOrBelow() const;
    bool isSierra() const;
    bool isSierraOrAbove() const;
    bool isHighSierraOrAbove() const;
    bool isHighSierraOrBelow() const;
    bool isMojaveOrAbove() const;

    // --- Archiving -----------------------------------------------------------
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    bool isTen() const { return m_major == 10; }

    std::int32_t m_major = 0;
    std::int32_t m_minor = 0;
    std::int32_t m_build = 0;
    std::int64_t m_version = 0;
};

// For QHash/QSet and the standard containers.
QLXSHARED_EXPORT std::size_t qHash(const Version &version, std::size_t seed = 0) noexcept;

template <> struct std::hash<Version>
{
    std::size_t operator()(const Version &version) const noexcept { return std::size_t(version.hash()); }
};
