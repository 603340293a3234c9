#pragma once
// Compares a picture drawn by a test with a committed reference picture
// under tests/fixtures. Pixels may differ a little (anti-aliasing, font
// hinting): a pixel counts as different when one of its channels is off by
// more than channelTolerance, and the pictures match while at most
// allowedShare of the pixels differ. A different size never matches.
//
// On a mismatch the drawn picture is saved beside the temporary folder's
// "vk-references" for a look. With VK_UPDATE_REFERENCES=1 in the environment
// the drawn picture is written as the new reference (review it before
// committing) and the comparison passes.
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>

#include <algorithm>
#include <cstdlib>

namespace vktest {

inline ::testing::AssertionResult matchesReferenceImage(const QImage &drawn, const QString &relative,
                                                        int channelTolerance = 40, double allowedShare = 0.005)
{
    if (drawn.isNull())
        return ::testing::AssertionFailure() << "nothing was drawn for " << relative.toStdString();
    const QImage actual = drawn.convertToFormat(QImage::Format_ARGB32);
    const QString referencePath = fixturePath(relative);
    if (qEnvironmentVariableIntValue("VK_UPDATE_REFERENCES") == 1) {
        QDir().mkpath(QFileInfo(referencePath).absolutePath());
        if (!actual.save(referencePath, "PNG"))
            return ::testing::AssertionFailure() << "could not write " << referencePath.toStdString();
        return ::testing::AssertionSuccess() << "wrote " << referencePath.toStdString();
    }
    const auto keep = [&] {
        const QString folder = QDir::temp().filePath(QStringLiteral("vk-references"));
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QString(relative).replace(QLatin1Char('/'), QLatin1Char('_')));
        actual.save(path, "PNG");
        return path.toStdString();
    };
    QImage reference(referencePath);
    if (reference.isNull())
        return ::testing::AssertionFailure()
               << "no reference picture " << referencePath.toStdString() << " (drawn one kept as " << keep() << ")";
    reference = reference.convertToFormat(QImage::Format_ARGB32);
    if (reference.size() != actual.size())
        return ::testing::AssertionFailure()
               << relative.toStdString() << ": drawn " << actual.width() << "x" << actual.height() << ", reference "
               << reference.width() << "x" << reference.height() << " (drawn one kept as " << keep() << ")";
    qint64 different = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        const auto *r = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int off = std::max({std::abs(qRed(a[x]) - qRed(r[x])), std::abs(qGreen(a[x]) - qGreen(r[x])),
                                      std::abs(qBlue(a[x]) - qBlue(r[x])), std::abs(qAlpha(a[x]) - qAlpha(r[x]))});
            if (off > channelTolerance)
                ++different;
        }
    }
    const double share = double(different) / double(qint64(actual.width()) * actual.height());
    if (share > allowedShare)
        return ::testing::AssertionFailure() << relative.toStdString() << ": " << different << " pixels ("
                                             << share * 100 << " %) differ (drawn one kept as " << keep() << ")";
    return ::testing::AssertionSuccess();
}

} // namespace vktest
