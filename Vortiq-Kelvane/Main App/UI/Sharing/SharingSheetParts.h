#pragma once
// Pieces the sharing sheets share: the logo (a bundle image, 100 x 65
// points), the bold heading, the horizontal separator, the sheet width, and
// the application images of the sharing services redrawn at 16 x 16 points.
//
// Threads: the main thread (widgets).
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QString>
#include <QtGui/QImage>

class QFrame;
class QGridLayout;
class QLabel;
class QWidget;

class VORTIQKELVANEAPP_EXPORT SharingSheetParts
{
public:
    static constexpr int kSheetWidth = 560;
    static constexpr int kLogoWidth = 100;
    static constexpr int kLogoHeight = 65;

    SharingSheetParts() = delete;

    static QLabel *makeLogo(const QString &imageName, QWidget *parent);
    static QLabel *makeHeading(const QString &text, QWidget *parent);
    static QFrame *makeSeparator(QWidget *parent);
    // The sheet's grid: the sheet width, the standard inset on the sides and
    // at the bottom (none at the top), standard spacing between columns.
    static QGridLayout *makeSheetGrid(QWidget *sheet, int verticalSpacing);
    // Rows 0-2 of a sheet with a separator: logo and heading (over two
    // columns), the separator over three, then a gap of `gap` points.
    static void addHeaderRows(QGridLayout *grid, QWidget *logo, QWidget *heading, QWidget *separator, int gap);
    // The bundle image of that name (png) drawn into a new 16 x 16 image;
    // a transparent one when the bundle has none.
    static QImage menuImage(const QString &imageName);
};
