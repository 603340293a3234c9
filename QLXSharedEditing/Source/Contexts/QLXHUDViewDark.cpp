#include "QLXSharedEditing/Source/Contexts/QLXHUDViewDark.h"

#include "QLXSharedEditing/Source/Contexts/QLXHUDView.h"

#include "QLXSharedModern/BlackWindow/BlackWindowConversion.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

QLXHUDViewDark::QLXHUDViewDark(QWidget *parent)
    : QWidget(parent)
{}

QLXHUDViewDark::~QLXHUDViewDark() = default;

namespace {

void qlxHUDDarken(QWidget *view, const std::shared_ptr<QLXWindowTheme> &theme)
{
    if (auto *button = qobject_cast<QAbstractButton *>(view)) {
        BlackWindowConversion::convertButton(button, theme);
    } else if (qobject_cast<QLineEdit *>(view) || qobject_cast<QLabel *>(view)) {
        QPalette palette = view->palette();
        palette.setColor(QPalette::Text, theme->textColor());
        palette.setColor(QPalette::WindowText, theme->textColor());
        view->setPalette(palette);
    }
    for (QObject *child : view->children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            qlxHUDDarken(widget, theme);
}

} // namespace

void QLXHUDViewDark::becomeDarkRecursively(QWidget *view)
{
    if (!view)
        return;
    const auto theme = std::make_shared<QLXWindowTheme>();
    if (view != this)
        qlxHUDDarken(view, theme);
    else
        for (QObject *child : children())
            if (auto *widget = qobject_cast<QWidget *>(child))
                qlxHUDDarken(widget, theme);
}

void QLXHUDViewDark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLXHUDView::drawPanelBackground(*this, painter);
}

void QLXHUDViewDark::mousePressEvent(QMouseEvent *event) { event->accept(); }
