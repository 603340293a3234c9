#include "QLXSharedModern/BlackWindow/Cells/BlackResetCell.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/BlackWindow/Resources/BlackWindowImages.h"
#include "QLXSharedModern/UI/ImageQLXZephro.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>

BlackResetCell::BlackResetCell(QAbstractButton *control)
    : QLXDarkCell(control)
{
    setupImagesSoWeHaveANiceHoverStyleCell();
}

BlackResetCell::~BlackResetCell() = default;

void BlackResetCell::setupImagesSoWeHaveANiceHoverStyleCell()
{
    if (auto *button = qobject_cast<QAbstractButton *>(controlView())) {
        button->setCheckable(false); // momentary
        button->setAttribute(Qt::WA_Hover, true);
    }
    const bool disabled = QLXWindowTheme::disabled();
    const QString hoverName = disabled ? QStringLiteral("ResetArrow_normal@2x") : QStringLiteral("ResetArrow");
    const QString activeName = disabled ? QStringLiteral("ResetArrow_normal_active@2x")
                                        : QStringLiteral("ResetArrow_active@2x");
    m_hoverImage = BlackWindowImages::imageNamed(hoverName, QStringLiteral("png"));
    m_nonHoverImage = QImage();
    if (!m_hoverImage.isNull() && !m_hoverImage.size().isEmpty()) {
        m_nonHoverImage = ImageQLXZephro::imageWithAlpha(m_hoverImage, 0.3f, 2);
        m_nonHoverImage.setDevicePixelRatio(m_hoverImage.devicePixelRatio());
    }
    m_alternateImage = BlackWindowImages::imageNamed(activeName, QStringLiteral("png"));
    // Contents, push-in, change gray and change background.
    m_highlightsBy = 15;
    setImage(m_nonHoverImage);
}

void BlackResetCell::setImage(const QImage &image)
{
    m_image = image;
    if (controlView())
        controlView()->update();
}

void BlackResetCell::mouseEntered() { setImage(m_hoverImage); }

void BlackResetCell::mouseExited() { setImage(m_nonHoverImage); }

bool BlackResetCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == controlView()) {
        if (event->type() == QEvent::Enter)
            mouseEntered();
        else if (event->type() == QEvent::Leave)
            mouseExited();
    }
    return QLXDarkCell::eventFilter(watched, event);
}

bool BlackResetCell::drawsControlElement(QStyle::ControlElement element) const
{
    return element == QStyle::CE_PushButton;
}

bool BlackResetCell::drawsComplexControl(QStyle::ComplexControl control) const
{
    return control == QStyle::CC_ToolButton;
}

void BlackResetCell::drawWithFrame(QPainter &painter, const QRectF &)
{
    const auto *button = qobject_cast<const QAbstractButton *>(controlView());
    if (!button)
        return;
    const QImage &shown = button->isDown() ? m_alternateImage : m_image;
    if (shown.isNull())
        return;
    painter.drawImage(QRectF(button->rect()), shown);
}
