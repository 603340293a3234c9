#include "UI/Sharing/SharingSheetParts.h"

#include "Platform/Bundle/Bundle.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>

namespace {

QImage bundleImage(const QString &imageName)
{
    const QString path = plat::Bundle::main().pathForResource(imageName + QStringLiteral(".png"));
    return path.isEmpty() ? QImage() : QImage(path);
}

} // namespace

QLabel *SharingSheetParts::makeLogo(const QString &imageName, QWidget *parent)
{
    auto *logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("logoImage"));
    logo->setFixedSize(kLogoWidth, kLogoHeight);
    logo->setAlignment(Qt::AlignCenter);
    const QImage image = bundleImage(imageName);
    if (!image.isNull())
        logo->setPixmap(
            QPixmap::fromImage(image.scaled(kLogoWidth, kLogoHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return logo;
}

QLabel *SharingSheetParts::makeHeading(const QString &text, QWidget *parent)
{
    auto *heading = new QLabel(text, parent);
    heading->setObjectName(QStringLiteral("headerTitleLabel"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading->setFont(bold);
    return heading;
}

QFrame *SharingSheetParts::makeSeparator(QWidget *parent)
{
    auto *separator = new QFrame(parent);
    separator->setObjectName(QStringLiteral("separator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    return separator;
}

QImage SharingSheetParts::menuImage(const QString &imageName)
{
    QImage drawn(16, 16, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    const QImage source = bundleImage(imageName);
    if (!source.isNull()) {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 16, 16), source);
    }
    return drawn;
}

QGridLayout *SharingSheetParts::makeSheetGrid(QWidget *sheet, int verticalSpacing)
{
    const int inset = int(UIConstants::standardInset());
    sheet->setFixedWidth(kSheetWidth);
    auto *grid = new QGridLayout(sheet);
    grid->setContentsMargins(inset, 0, inset, inset);
    grid->setHorizontalSpacing(int(UIConstants::standardSpacing()));
    grid->setVerticalSpacing(verticalSpacing);
    return grid;
}

void SharingSheetParts::addHeaderRows(QGridLayout *grid, QWidget *logo, QWidget *heading, QWidget *separator, int gap)
{
    grid->addWidget(logo, 0, 0);
    grid->addWidget(heading, 0, 1, 1, 2, Qt::AlignVCenter);
    grid->addWidget(separator, 1, 0, 1, 3);
    grid->setRowMinimumHeight(2, gap);
}
