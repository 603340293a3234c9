#pragma once
// The colour methods of the main display, all in single precision: its gamma,
// its matrix from linear RGB to CIE XYZ, its Bradford adaptation matrix to
// D65, and the matrices from CIE XYZ to linear RGB of the Rec. 709 and
// SMPTE-C working spaces. Matrices serve row vectors and belong to the caller.
//
// The shared implementation is reached through
// QLXColourMethodsImpl::defaultInstance(displayID).
#include "QLXShared/Source/Colour/Math/Matrices/Matrix.h"
#include "QLXSharedExport.h"

#include <memory>

class QLXSHARED_EXPORT QLXColourMethods
{
public:
    virtual ~QLXColourMethods() = default;

    virtual float gammaForMainDisplay() = 0;
    virtual std::unique_ptr<const Matrix<float>> displayMatrix() = 0;
    virtual std::unique_ptr<const Matrix<float>> rec709MatrixInv() = 0;
    virtual std::unique_ptr<const Matrix<float>> smtpecMatrixInv() = 0;
    virtual std::unique_ptr<const Matrix<float>> chromaticAdaptationMatrix() = 0;
};
