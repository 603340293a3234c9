#include "QLXSharedModern/Selection/SelectAreaControlViewController.h"

#include "QLXSharedModern/Selection/ZoomedInView.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"

#include <QtCore/QLocale>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

const QString SelectAreaControlViewController::kZoomedInViewTimerName = QStringLiteral(
    "com.quillobrantex.vortiq.selectarea.zoomedinview");

SelectAreaControlViewDelegate::~SelectAreaControlViewDelegate() = default;

namespace {

// The English text is its own key; without a translation it shows itself.
QString selectAreaPanelText(const QString &english)
{
    if (english.isEmpty())
        return english;
    const auto bundle = LocalizationBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(english, QString(), QString()) : english;
}

constexpr float kWarningResetSeconds = 0.25f;

} // namespace

SelectAreaControlViewController::SelectAreaControlViewController(QWidget *parent)
    : m_view(new SelectAreaControlView(parent))
    , m_ownsView(parent == nullptr)
{
    SelectAreaControlView *view = m_view.data();
    for (const QVariant &preset : sizePresets())
        view->selectSizePresetPopup->addItem(preset.toMap().value(QStringLiteral("name")).toString());
    QObject::connect(view->selectSizePresetPopup, QOverload<int>::of(&QComboBox::activated), this,
                     [this](int index) { setSelectedSizePreset(unsigned(std::max(index, 0))); });
    const auto fieldFinished = [this](QLineEdit *field, bool isWidth) {
        if (m_refreshingFields)
            return;
        QVariant proposed(field->text());
        if (isWidth) {
            validateWidth(&proposed);
            setWidth(proposed.toInt());
        } else {
            validateHeight(&proposed);
            setHeight(proposed.toInt());
        }
        refreshFields();
    };
    QObject::connect(view->widthTextField, &QLineEdit::editingFinished, this,
                     [this, fieldFinished] { fieldFinished(m_view->widthTextField, true); });
    QObject::connect(view->heightTextField, &QLineEdit::editingFinished, this,
                     [this, fieldFinished] { fieldFinished(m_view->heightTextField, false); });
    QObject::connect(view->widthTextField, &QLineEdit::returnPressed, this, [this] { pressedEnterInTextField(); });
    QObject::connect(view->heightTextField, &QLineEdit::returnPressed, this, [this] { pressedEnterInTextField(); });
    QObject::connect(view->widthStepper->upButton(), &QToolButton::clicked, this, [this] { setWidth(width() + 1); });
    QObject::connect(view->widthStepper->downButton(), &QToolButton::clicked, this, [this] { setWidth(width() - 1); });
    QObject::connect(view->heightStepper->upButton(), &QToolButton::clicked, this, [this] { setHeight(height() + 1); });
    QObject::connect(view->heightStepper->downButton(), &QToolButton::clicked, this,
                     [this] { setHeight(height() - 1); });
    view->widthTextField->installEventFilter(this);
    view->heightTextField->installEventFilter(this);
    setCanEditWidthAndHeight(false);
    refreshFields();
}

SelectAreaControlViewController::~SelectAreaControlViewController()
{
    cleanUpZoomedInViewTimer();
    if (m_ownsView)
        delete m_view.data();
}

// --- The size --------------------------------------------------------------------------------------------

QSizeF SelectAreaControlViewController::selectedSize() const
{
    std::lock_guard lock(m_sizeMutex);
    return m_selectedSize;
}

void SelectAreaControlViewController::setSelectedSize(QSizeF size)
{
    {
        std::lock_guard lock(m_sizeMutex);
        m_selectedSize = size;
    }
    sizeDidChange();
}

std::int32_t SelectAreaControlViewController::width() const { return std::int32_t(std::trunc(selectedSize().width())); }

void SelectAreaControlViewController::setWidth(std::int32_t width)
{
    setSelectedSize(QSizeF(double(width), selectedSize().height()));
}

std::int32_t SelectAreaControlViewController::height() const
{
    return std::int32_t(std::trunc(selectedSize().height()));
}

void SelectAreaControlViewController::setHeight(std::int32_t height)
{
    setSelectedSize(QSizeF(selectedSize().width(), double(height)));
}

bool SelectAreaControlViewController::noSelection() const
{
    const QSizeF size = selectedSize();
    return size.width() <= 0.0 || size.height() <= 0.0;
}

void SelectAreaControlViewController::sizeDidChange()
{
    refreshFields();
    if (m_observing && m_delegate)
        m_delegate->selectedSizeChanged(selectedSize());
}

void SelectAreaControlViewController::refreshFields()
{
    if (!m_view)
        return;
    m_refreshingFields = true;
    m_view->widthTextField->setText(QLocale().toString(width()));
    m_view->heightTextField->setText(QLocale().toString(height()));
    m_view->selectSizePresetPopup->setCurrentIndex(int(selectedSizePreset()));
    m_view->noSelectionWarningLabel->setVisible(noSelection());
    m_refreshingFields = false;
}

QSizeF SelectAreaControlViewController::panelScreenSize() const
{
    const auto display = plat::ScreenList::shared().current();
    plat::ScreenPtr screen;
    if (m_view) {
        const QPointF centre = display->desktopPointFromLogical(QPointF(m_view->window()->geometry().center()));
        screen = display->screenContainingPoint(centre);
    }
    if (!screen && !display->screens().empty())
        screen = display->screens().front();
    return screen ? screen->frame.size() : QSizeF();
}

QVariantList SelectAreaControlViewController::sizePresets() const
{
    const QString names[] = {QStringLiteral("Full Screen"), QStringLiteral("1920x1080"), QStringLiteral("1280x720"),
                             QStringLiteral("960x540"), QStringLiteral("Custom")};
    QVariantList presets;
    for (unsigned value = 0; value < 5; ++value)
        presets.append(QVariantMap {{QStringLiteral("value"), value},
                                    {QStringLiteral("name"), selectAreaPanelText(names[value])}});
    return presets;
}

unsigned SelectAreaControlViewController::selectedSizePreset() const
{
    if (selectedSize() == panelScreenSize())
        return FullScreen;
    const std::int32_t w = width();
    const std::int32_t h = height();
    if (w == 1920 && h == 1080)
        return Preset1920x1080;
    if (w == 1280 && h == 720)
        return Preset1280x720;
    if (w == 960 && h == 540)
        return Preset960x540;
    return Custom;
}

void SelectAreaControlViewController::setSelectedSizePreset(unsigned preset)
{
    if (preset <= Preset960x540 && m_delegate)
        m_delegate->sizePresetSelected(preset);
    refreshFields(); // the menu shows what the size now is
}

bool SelectAreaControlViewController::validate(QVariant *value, std::int32_t current, std::int32_t minimum,
                                               std::int32_t maximum)
{
    if (!value)
        return true;
    if (value->metaType() == QMetaType::fromType<QString>()) {
        bool ok = false;
        const double number = QLocale().toDouble(value->toString().trimmed(), &ok);
        if (ok && std::isfinite(number)) {
            const double clamped = std::clamp(std::trunc(number), double(minimum), double(maximum));
            *value = std::int32_t(clamped);
            return true;
        }
    }
    *value = current;
    return true;
}

bool SelectAreaControlViewController::validateWidth(QVariant *value) const
{
    return validate(value, width(), kMinWidth, kMaxWidth);
}

bool SelectAreaControlViewController::validateHeight(QVariant *value) const
{
    return validate(value, height(), kMinHeight, kMaxHeight);
}

void SelectAreaControlViewController::pressedEnterInTextField()
{
    if (m_view && m_view->parentWidget())
        m_view->parentWidget()->setFocus(Qt::OtherFocusReason);
}

// --- Modes and the look ------------------------------------------------------------------------------------

void SelectAreaControlViewController::setCanEditWidthAndHeight(bool can)
{
    m_canEditWidthAndHeight = can;
    if (!m_view)
        return;
    for (QWidget *control :
         {static_cast<QWidget *>(m_view->widthTextField), static_cast<QWidget *>(m_view->heightTextField),
          static_cast<QWidget *>(m_view->widthStepper), static_cast<QWidget *>(m_view->heightStepper),
          static_cast<QWidget *>(m_view->selectSizePresetPopup)})
        control->setEnabled(can);
    m_view->widthTextField->setReadOnly(!can);
    m_view->heightTextField->setReadOnly(!can);
}

void SelectAreaControlViewController::updateUIForSelectionMode(std::uint64_t mode)
{
    if (!m_view)
        return;
    struct Texts
    {
        const char *instructions;
        const char *keys1;
        const char *descriptions1;
        const char *keys2;
        const char *descriptions2;
        const char *keys3;
        const char *descriptions3;
    };
    static const Texts kScreen = {"Move your mouse over the screen you want to record then click or press ENTER.",
                                  "ENTER",
                                  "Save your selection",
                                  "ESC",
                                  "Cancel your selection",
                                  "",
                                  ""};
    static const Texts kWindow = {"Move your mouse over the window you want to record then click or press ENTER.",
                                  "ENTER",
                                  "Save your selection",
                                  "ESC",
                                  "Cancel your selection",
                                  "",
                                  ""};
    static const Texts kArea = {
        "Use the mouse to select, move, and resize the area of the screen you want to record.",
        "ENTER\nESC\n\nC",
        "Save your selection\nCancel your selection\n\nClear the selection",
        "1\n2\n3\n4",
        "Select the whole screen\nSelect a 1920x1080 area of the screen\nSelect a 1280x720 area of the "
        "screen\nSelect a 960x540 area of the screen",
        "OPTION\n\u2191\u2193\u2190\u2192\nCOMMAND+\u2191\u2193\u2190\u2192\nSHIFT",
        "Select the window underneath the cursor\nReposition selection\nResize selection\nIncrease the size when "
        "repositioning/resizing"};
    const Texts &texts = mode == 0 ? kScreen : mode == 1 ? kWindow : kArea;
    m_view->instructionsLabel->setText(selectAreaPanelText(QString::fromUtf8(texts.instructions)));
    m_view->shortcutKeysLabel1->setText(selectAreaPanelText(QString::fromUtf8(texts.keys1)));
    m_view->shortcutDescriptionsLabel1->setText(selectAreaPanelText(QString::fromUtf8(texts.descriptions1)));
    m_view->shortcutKeysLabel2->setText(selectAreaPanelText(QString::fromUtf8(texts.keys2)));
    m_view->shortcutDescriptionsLabel2->setText(selectAreaPanelText(QString::fromUtf8(texts.descriptions2)));
    m_view->shortcutKeysLabel3->setText(selectAreaPanelText(QString::fromUtf8(texts.keys3)));
    m_view->shortcutDescriptionsLabel3->setText(selectAreaPanelText(QString::fromUtf8(texts.descriptions3)));
    const bool area = mode != 0 && mode != 1;
    setCanEditWidthAndHeight(area);
    setShowZoomedInView(area);
}

void SelectAreaControlViewController::setupKeyViewLoop()
{
    if (!m_view)
        return;
    QWidget *superview = m_view->parentWidget();
    if (superview) {
        QWidget::setTabOrder(superview, m_view->widthTextField);
        QWidget::setTabOrder(m_view->widthTextField, m_view->heightTextField);
        QWidget::setTabOrder(m_view->heightTextField, superview);
    } else {
        QWidget::setTabOrder(m_view->widthTextField, m_view->heightTextField);
    }
}

void SelectAreaControlViewController::highlightNoSelectionWarning()
{
    if (!m_view)
        return;
    m_view->setWarningColor(QColor(255, 0, 0));
    QPointer<SelectAreaControlView> view = m_view;
    Serializer::asyncDelayedOnMainAfter(kWarningResetSeconds, [view] {
        if (view)
            view->setWarningColor(QColor::fromRgbF(1.0f, 0.4f, 0.4f, 1.0f));
    });
}

// --- Keys in the size fields ----------------------------------------------------------------------------

bool SelectAreaControlViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_view
        || (watched != m_view->widthTextField && watched != m_view->heightTextField))
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (!m_canEditWidthAndHeight) {
        // The overlay handles the keys in screen and window modes.
        if (QWidget *window = m_view->window(); window && window != m_view)
            QApplication::sendEvent(window, key);
        return true;
    }
    auto *field = static_cast<QLineEdit *>(watched);
    switch (key->key()) {
    case Qt::Key_Escape:
        refreshFields(); // the edit is dropped
        pressedEnterInTextField();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (field->isReadOnly())
            return false;
        if (field == m_view->widthTextField)
            setWidth(width() + (key->key() == Qt::Key_Up ? 1 : -1));
        else
            setHeight(height() + (key->key() == Qt::Key_Up ? 1 : -1));
        return true;
    default: return QObject::eventFilter(watched, event);
    }
}

// --- Appearing and the magnifier ------------------------------------------------------------------------

void SelectAreaControlViewController::viewWillAppear() { m_observing = true; }

void SelectAreaControlViewController::viewDidDisappear()
{
    cleanUpZoomedInViewTimer();
    m_observing = false;
}

void SelectAreaControlViewController::setShowZoomedInView(bool show)
{
    m_showZoomedInView = show;
    if (show) {
        startZoomedInViewTimer();
        if (m_view)
            m_view->setShowZoomedInView(true);
    } else {
        if (m_view)
            m_view->setShowZoomedInView(false);
        cleanUpZoomedInViewTimer();
    }
}

void SelectAreaControlViewController::startZoomedInViewTimer()
{
    if (m_zoomedInViewTimer)
        return;
    QPointer<SelectAreaControlView> view = m_view;
    m_zoomedInViewTimer = QLXDispatchTimer::dispatchTimerWithName(
        kZoomedInViewTimerName, [view](const std::shared_ptr<QLXDispatchTimer> &) {
            Serializer::dispatchOnMainIfRequired([view] {
                if (view && QGuiApplication::applicationState() == Qt::ApplicationActive)
                    view->zoomedInView->zoomToPoint(plat::ScreenList::shared().mouseLocation());
            });
        });
    m_zoomedInViewTimer->setInterval(1.0f);
    m_zoomedInViewTimer->start();
}

void SelectAreaControlViewController::cleanUpZoomedInViewTimer()
{
    if (!m_zoomedInViewTimer)
        return;
    m_zoomedInViewTimer->stop();
    m_zoomedInViewTimer->cleanUp();
    m_zoomedInViewTimer.reset();
}
