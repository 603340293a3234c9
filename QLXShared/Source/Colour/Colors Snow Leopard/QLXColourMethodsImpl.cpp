#include "QLXShared/Source/Colour/Colors Snow Leopard/QLXColourMethodsImpl.h"

#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Chromatic Adaptation/ChromaticAdaptation.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Color Space/ColorSpace.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/Logging/SystemLog.h"

std::atomic<QLXColourMethodsImpl *> _sharedQLXColourMethodsImplInstance {nullptr};

namespace {

constexpr float kDefaultGamma = 2.2f;

// A matrix of the caller's own: a copy of source, or an empty matrix.
std::unique_ptr<const Matrix<float>> copyForCaller(const Matrix<float> *source)
{
    return std::make_unique<const Matrix<float>>(source ? *source : Matrix<float>());
}

} // namespace

QLXColourMethodsImpl *QLXColourMethodsImpl::defaultInstance(plat::DisplayID displayID)
{
    // Made once, on the first call from any thread, and never freed.
    static QLXColourMethodsImpl *const instance = [] {
        auto *made = new QLXColourMethodsImpl();
        _sharedQLXColourMethodsImplInstance.store(made);
        return made;
    }();
    instance->setUsingDisplayWithID(displayID != 0 ? displayID : plat::DisplayIdentity::mainDisplayID());
    return instance;
}

float QLXColourMethodsImpl::gammaForMainDisplay()
{
    float gamma = 0;
    {
        const ColorProfile<float> profile(plat::DisplayIdentity::mainDisplayID());
        gamma = profile.GetDisplayGamma();
    }
    if (gamma == 0) {
        gamma = kDefaultGamma;
        SystemLog::write(
            QString::asprintf("Couldn't get gamma for current display profile. Defaulting to %2.2f", double(gamma)));
    }
    return gamma;
}

std::unique_ptr<const Matrix<float>> QLXColourMethodsImpl::displayMatrix()
{
    const ColorSpace<float> space(plat::DisplayIdentity::mainDisplayID());
    return copyForCaller(space.CIEMatrix());
}

std::unique_ptr<const Matrix<float>> QLXColourMethodsImpl::rec709MatrixInv()
{
    const ColorSpace<float> space(Rec709WorkingSpace);
    return copyForCaller(space.CIEMatrixInv());
}

std::unique_ptr<const Matrix<float>> QLXColourMethodsImpl::smtpecMatrixInv()
{
    const ColorSpace<float> space(SMPTECWorkingSpace);
    return copyForCaller(space.CIEMatrixInv());
}

std::unique_ptr<const Matrix<float>> QLXColourMethodsImpl::chromaticAdaptationMatrix()
{
    const ChromaticAdaptation<float> adaptation(plat::DisplayIdentity::mainDisplayID());
    return copyForCaller(adaptation.CAMatrix());
}

QString QLXColourMethodsImpl::printMatrix(const Matrix<float> *matrix) const
{
    const float *values = matrix ? matrix->getMatrix() : nullptr;
    const std::uint64_t count = values ? matrix->matrixData().count : 0;
    QString text = QStringLiteral("\r\n");
    for (std::uint64_t r = 0; r < 3; ++r) {
        QString line;
        for (std::uint64_t c = 0; c < 3; ++c) {
            const std::uint64_t index = r * 3 + c;
            if (index < count)
                line += QString::asprintf("%2.5f, ", double(values[index]));
        }
        text += line;
        text += QStringLiteral("\r\n");
    }
    return text;
}
