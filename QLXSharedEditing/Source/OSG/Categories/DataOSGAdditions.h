#pragma once
// Scene-graph matrices stored as plain bytes: one matrix is 128 bytes, the
// 16 doubles of an osg::Matrixd in the library's memory order (translation
// in elements 12 to 14), in the machine's byte order; a sequence of matrices
// is their concatenation.
#include "QLXSharedEditingExport.h"

#include <QtCore/QByteArray>

#include <functional>

namespace osg {
class Matrixd;
class MatrixTransform;
} // namespace osg

namespace DataOSGAdditions {

inline constexpr int kMatrixRecordSize = 128;

QLXSHAREDEDITING_EXPORT QByteArray dataFromOSGMatrix(const osg::Matrixd *matrix);
QLXSHAREDEDITING_EXPORT QByteArray dataFromOSGTransform(const osg::MatrixTransform &transform);
QLXSHAREDEDITING_EXPORT void appendOSGTransform(QByteArray &data, const osg::MatrixTransform &transform);
// Calls the block with each 128-byte record as a matrix and its index.
// Nothing for no block or no bytes; throws "BadData" for data that is not a
// whole number of records (a record cut short is damaged data).
QLXSHAREDEDITING_EXPORT void iterateOSGTransforms(const QByteArray &data,
                                                  const std::function<void(const osg::Matrixd *, unsigned)> &block);

} // namespace DataOSGAdditions
