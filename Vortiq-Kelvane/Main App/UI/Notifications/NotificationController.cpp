#include "UI/Notifications/NotificationController.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

namespace {

// Shared by every banner of the run (main thread only).
int nextButtonNumber = 1;

QColor blendedTowardsBlack(const QColor &colour, float fraction)
{
    const QColor rgb = colour.toRgb();
    const float keep = 1.0f - fraction;
    return QColor::fromRgbF(rgb.redF() * keep, rgb.greenF() * keep, rgb.blueF() * keep, rgb.alphaF());
}

// The banner's strip: its colour, rounded, with a one-point border.
class NotificationBannerView : public QWidget
{
public:
    explicit NotificationBannerView(NotificationController *controller)
        : m_controller(controller)
    {
        setAttribute(Qt::WA_StyledBackground, false);
    }
    void forget() { m_controller = nullptr; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_controller)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = m_controller->borderRadius();
        const QRectF strip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(m_controller->darkerColor(), 1.0));
        painter.setBrush(m_controller->color());
        painter.drawRoundedRect(strip, radius, radius);
    }

private:
    NotificationController *m_controller;
};

} // namespace

NotificationController::NotificationController(const QString &text, const QColor &color, const QImage &icon)
    : m_text(text)
    , m_color(color)
    , m_icon(icon)
{}

NotificationController::~NotificationController()
{
    if (auto *banner = dynamic_cast<NotificationBannerView *>(isViewLoaded() ? view() : nullptr))
        banner->forget();
}

QString NotificationController::sceneClassName() const { return QStringLiteral("NotificationController"); }

std::shared_ptr<NotificationController> NotificationController::notificationWithText(const QString &text,
                                                                                     const QColor &color,
                                                                                     const QImage &icon)
{
    return std::make_shared<NotificationController>(text, color, icon);
}

std::shared_ptr<NotificationController> NotificationController::warningNotificationWithText(const QString &text)
{
    const QImage caution = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24).toImage();
    return notificationWithText(text, QColor::fromRgbF(252 / 255.0f, 235 / 255.0f, 105 / 255.0f), caution);
}

std::shared_ptr<NotificationController> NotificationController::informationNotificationWithText(const QString &text)
{
    return notificationWithText(text, QColor::fromRgbF(105 / 255.0f, 235 / 255.0f, 252 / 255.0f), QImage());
}

QColor NotificationController::darkerColor() const { return blendedTowardsBlack(m_color, 0.35f); }

QColor NotificationController::darkerDarkerColor() const { return blendedTowardsBlack(m_color, 0.65f); }

void NotificationController::loadView()
{
    auto *banner = new NotificationBannerView(this);
    m_imageView = new QLabel(banner);
    m_imageView->setPixmap(QPixmap::fromImage(m_icon));
    m_mainTextLabel = new QLabel(m_text, banner);
    m_mainTextLabel->setWordWrap(true);
    m_mainTextLabel->setAutoFillBackground(false);
    QPalette textPalette = m_mainTextLabel->palette();
    textPalette.setColor(QPalette::WindowText, darkerDarkerColor());
    m_mainTextLabel->setPalette(textPalette);
    m_buttonsView = new QWidget(banner);
    setView(banner);
    setNeedsUpdateConstraints();
}

void NotificationController::viewWillAppear()
{
    // The strip draws its colour, radius and border itself; the label keeps
    // a clear background.
    view();
    m_mainTextLabel->setAutoFillBackground(false);
    view()->update();
}

QPushButton *NotificationController::addButton(const QString &title, Handler handler)
{
    view();
    auto *button = new QPushButton(title);
    button->setFocusPolicy(Qt::NoFocus);
    QFont font = button->font();
    font.setPointSizeF(QApplication::font().pointSizeF());
    button->setFont(font);
    const QString identifier = QStringLiteral("NotificationButton-%1").arg(nextButtonNumber++);
    button->setObjectName(identifier);
    QObject::connect(button, &QPushButton::clicked, button, [this, button] { handleButton(button); });
    m_buttons.emplace_back(button);
    m_buttonHandlers[identifier] = std::move(handler);
    setNeedsUpdateConstraints();
    return button;
}

void NotificationController::handleButton(QObject *sender)
{
    auto *button = qobject_cast<QPushButton *>(sender);
    if (!button)
        return;
    const auto it = m_buttonHandlers.find(button->objectName());
    if (it == m_buttonHandlers.end() || !it->second)
        return;
    const Handler handler = it->second; // the handler may change the banner
    handler();
}

void NotificationController::updateViewConstraints()
{
    QWidget *banner = view();
    const int spacing = int(UIConstants::standardSpacing());
    const int inset = int(UIConstants::standardInset());
    delete banner->layout();
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    if (!m_icon.isNull()) {
        m_imageView->show();
        row->addSpacing(inset);
        row->addWidget(m_imageView, 0, Qt::AlignVCenter);
        row->addSpacing(spacing);
    } else {
        m_imageView->hide();
        row->addSpacing(inset);
    }
    m_mainTextLabel->setContentsMargins(0, spacing, 0, spacing);
    m_mainTextLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_mainTextLabel, 1, Qt::AlignVCenter);

    delete m_buttonsView->layout();
    if (m_buttons.empty()) {
        m_buttonsView->setFixedWidth(0);
    } else {
        m_buttonsView->setMinimumWidth(0);
        m_buttonsView->setMaximumWidth(QWIDGETSIZE_MAX);
        auto *buttonsRow = new QHBoxLayout(m_buttonsView);
        buttonsRow->setContentsMargins(spacing, spacing, inset, spacing);
        buttonsRow->setSpacing(spacing);
        for (const QPointer<QPushButton> &button : m_buttons) {
            if (!button)
                continue;
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            buttonsRow->addWidget(button, 0, Qt::AlignVCenter);
        }
    }
    row->addWidget(m_buttonsView, 0, Qt::AlignVCenter);
    BaseViewController::updateViewConstraints();
    banner->updateGeometry();
}
