#include "QLXSharedEditing/Source/OSG/Categories/DataOSGAdditions.h"

#include "Platform/Foundation/Exception.h"

#include <osg/Matrixd>
#include <osg/MatrixTransform>

#include <cstring>

namespace DataOSGAdditions {

static_assert(sizeof(double) * 16 == kMatrixRecordSize);

QByteArray dataFromOSGMatrix(const osg::Matrixd *matrix)
{
    if (!matrix)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(matrix->ptr()), kMatrixRecordSize);
}

QByteArray dataFromOSGTransform(const osg::MatrixTransform &transform)
{
    const osg::Matrixd matrix = transform.getMatrix();
    return dataFromOSGMatrix(&matrix);
}

void appendOSGTransform(QByteArray &data, const osg::MatrixTransform &transform)
{
    data.append(dataFromOSGTransform(transform));
}

void iterateOSGTransforms(const QByteArray &data, const std::function<void(const osg::Matrixd *, unsigned)> &block)
{
    if (!block || data.isEmpty())
        return;
    if (data.size() < kMatrixRecordSize)
        plat::Exception::raise(QStringLiteral("BadData"), "Can't unpack data as a matrix %ld < %d bytes",
                               static_cast<long>(data.size()), kMatrixRecordSize);
    if (data.size() % kMatrixRecordSize != 0)
        plat::Exception::raise(QStringLiteral("BadData"),
                               "Can't unpack data as matrices, %ld is not a multiple of %d bytes",
                               static_cast<long>(data.size()), kMatrixRecordSize);
    const qsizetype count = data.size() / kMatrixRecordSize;
    for (qsizetype index = 0; index < count; ++index) {
        osg::Matrixd matrix;
        std::memcpy(matrix.ptr(), data.constData() + index * kMatrixRecordSize, kMatrixRecordSize);
        block(&matrix, static_cast<unsigned>(index));
    }
}

} // namespace DataOSGAdditions
