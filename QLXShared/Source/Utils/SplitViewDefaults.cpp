#include "QLXShared/Source/Utils/SplitViewDefaults.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QSplitter>

#include <cmath>

namespace SplitViewDefaults {

namespace {

constexpr int kRecordNumbers = 8;

std::optional<QList<double>> readNumbers(const QString &record)
{
    const QStringList words = record.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.size() < kRecordNumbers)
        return std::nullopt;
    QList<double> numbers;
    for (int i = 0; i < kRecordNumbers; ++i) {
        bool ok = false;
        const double value = words.at(i).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        numbers.append(value);
    }
    return numbers;
}

} // namespace

void saveDefault(const QSplitter *splitView, const QString &key)
{
    if (!splitView || splitView->count() < 2)
        return;
    const QRect first = splitView->widget(0)->geometry();
    const QRect second = splitView->widget(1)->geometry();
    const QString record = plat::format("%f %f %f %f %f %f %f %f", first.x(), first.y(), first.width(), first.height(),
                                        second.x(), second.y(), second.width(), second.height());
    plat::UserDefaults::standardUserDefaults().setObject(record, key);
}

bool restoreDefault(QSplitter *splitView, const QString &key)
{
    if (!splitView || splitView->count() < 2)
        return false;
    const QVariant stored = plat::UserDefaults::standardUserDefaults().objectForKey(key);
    if (stored.metaType() != QMetaType::fromType<QString>())
        return false;
    const std::optional<QList<double>> numbers = readNumbers(stored.toString());
    if (!numbers)
        return false;
    const bool horizontal = splitView->orientation() == Qt::Horizontal;
    QList<int> sizes = splitView->sizes();
    sizes[0] = int(std::lround(horizontal ? numbers->at(2) : numbers->at(3)));
    sizes[1] = int(std::lround(horizontal ? numbers->at(6) : numbers->at(7)));
    if (sizes[0] < 0 || sizes[1] < 0)
        return false;
    splitView->setSizes(sizes);
    return true;
}

} // namespace SplitViewDefaults
