#pragma once
// The shared implementation of QLXColourMethods. Every matrix method builds
// its colour space or adaptation object for the call alone, for the main
// display as it is at that moment, and gives the caller a matrix of its own.
//
// Threads: the shared instance is made once, thread-safely, on first use and
// lives as long as the process; usingDisplayWithID is atomic. Every other
// method works on objects of its own call, so any thread may call.
#include "Platform/Display/DisplayIdentity.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/QLXColourMethods.h"
#include "QLXSharedExport.h"

#include <QtCore/QString>

#include <atomic>

class QLXSHARED_EXPORT QLXColourMethodsImpl : public QLXColourMethods
{
public:
    // x, y of red, green, blue and white.
    static constexpr float Rec709WorkingSpace[8] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.312713f, 0.329016f};
    static constexpr float SMPTECWorkingSpace[8] = {0.63f, 0.34f, 0.31f, 0.595f, 0.155f, 0.07f, 0.312713f, 0.329016f};

    // The shared instance; records displayID (the main display's for 0) as
    // usingDisplayWithID.
    static QLXColourMethodsImpl *defaultInstance(plat::DisplayID displayID);

    // The main display's gamma; 2.2 (with a log line) when it cannot be estimated.
    float gammaForMainDisplay() override;
    // The main display's matrix from linear RGB to XYZ, one row per primary.
    std::unique_ptr<const Matrix<float>> displayMatrix() override;
    // XYZ to linear RGB of Rec. 709 and of SMPTE-C.
    std::unique_ptr<const Matrix<float>> rec709MatrixInv() override;
    std::unique_ptr<const Matrix<float>> smtpecMatrixInv() override;
    // XYZ under the main display's media white to XYZ under D65.
    std::unique_ptr<const Matrix<float>> chromaticAdaptationMatrix() override;

    // The first nine values of the matrix, row-major, three to a line as
    // "%2.5f, " each, every line ended by "\r\n", after a leading "\r\n".
    // A matrix with fewer values (or none) shows only those it has.
    QString printMatrix(const Matrix<float> *matrix) const;

    plat::DisplayID usingDisplayWithID() const { return m_usingDisplayWithID.load(); }
    void setUsingDisplayWithID(plat::DisplayID displayID) { m_usingDisplayWithID.store(displayID); }

private:
    QLXColourMethodsImpl() = default;

    std::atomic<plat::DisplayID> m_usingDisplayWithID {0};
};

// The shared instance once made; null before the first defaultInstance().
QLXSHARED_EXPORT extern std::atomic<QLXColourMethodsImpl *> _sharedQLXColourMethodsImplInstance;
