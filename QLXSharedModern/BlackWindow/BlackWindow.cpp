#include "QLXSharedModern/BlackWindow/BlackWindow.h"

#include "QLXSharedModern/BlackWindow/Resources/BlackWindowImages.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/UI/ImageQLXZephro.h"

#include "QLXShared/Source/Utils/Utils.h"
#include "QLXShared/Source/Utils/Version.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace {

bool blackWindowModernSystem()
{
    const std::shared_ptr<const Version> version = Utils::systemVersion();
    return !version || version->isYosemiteOrAbove();
}

} // namespace

// --- BlackWindow -------------------------------------------------------------------------

BlackWindow::BlackWindow(quint64 styleMask, QWidget *parent)
    : QLXTitleBarWindow(parent)
{
    setStyleMask(styleMask | kTexturedBackgroundMask);
    setupBlackWindowAfterCreation();
}

BlackWindow::~BlackWindow() = default;

void BlackWindow::setBackgroundColour(const QColor &colour) { setBackgroundBrush(QBrush(colour)); }

void BlackWindow::setBackgroundBrush(const QBrush &brush)
{
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, brush);
    setPalette(palette);
    setAutoFillBackground(true);
}

void BlackWindow::setupBlackWindowAfterCreation()
{
    if (QLXWindowTheme::enabled()) {
        const auto theme = QLXWindowTheme::theme();
        setBackgroundColour(theme->windowBackgroundSolidFillAsColor());
        m_windowShouldBeOpaque = true;
        setCenterFullScreenButton(true);
        setCenterTrafficLightButtons(true);
        setShowsTitle(true);
        setTitleTextColor(theme->titleTextColor());
        setTitleTextShadow(theme->titleTextShadow());
        setInactiveTitleTextColor(theme->inactiveTitleTextColor());
        setInactiveTitleTextShadow(theme->inactiveTitleTextShadow());
        setTitleBarDrawingBlock(theme->titleDrawingBlock(true, true, this, theme->windowCornerRadius()));
    }
    // In every case (the handlers do nothing with themes off).
    connect(this, &QLXTitleBarWindow::windowDidExitFullScreen, this, &BlackWindow::exitedFullScreen,
            Qt::UniqueConnection);
    connect(this, &QLXTitleBarWindow::windowWillEnterFullScreen, this, &BlackWindow::willEnterFullScreen,
            Qt::UniqueConnection);
}

void BlackWindow::awakeFromNib()
{
    if (!QLXWindowTheme::enabled())
        return;
    const bool modern = blackWindowModernSystem();
    if (collectionBehavior() & kFullScreenPrimaryBehavior) {
        if (modern) {
            setFullScreenButton(nullptr);
        } else {
            const QImage active = BlackWindowImages::imageNamed(QStringLiteral("fullscreen-active"));
            auto *button = new QLXWindowButton(active.size(), QString(), this);
            button->activeImage = active;
            button->inactiveImage = ImageQLXZephro::imageWithAlpha(active, 0.7f, 2);
            button->activeNotKeyWindowImage = button->inactiveImage;
            button->rolloverImage = BlackWindowImages::imageNamed(QStringLiteral("fullscreen-rollover"));
            button->pressedImage = BlackWindowImages::imageNamed(QStringLiteral("fullscreen-pressed"));
            setFullScreenButton(button);
            setFullScreenButtonRightMargin(4);
        }
    }
    setShowsTitleInFullScreen(modern);
    convertControlsToDarkHUD(contentView());
}

void BlackWindow::makeKeyAndOrderFront()
{
    recreateTitleBlockIfNeeded();
    show();
    raise();
    activateWindow();
}

void BlackWindow::orderFront()
{
    recreateTitleBlockIfNeeded();
    show();
    raise();
}

void BlackWindow::orderFrontRegardless()
{
    recreateTitleBlockIfNeeded();
    show();
    raise();
}

void BlackWindow::orderWindow(int place, QWidget *relativeTo)
{
    recreateTitleBlockIfNeeded();
    if (place == 0) {
        hide();
        return;
    }
    show();
    if (place > 0)
        raise();
    else if (relativeTo)
        stackUnder(relativeTo);
    else
        lower();
}

TitleBarDrawingBlock BlackWindow::defaultTitleBlock()
{
    const auto theme = QLXWindowTheme::theme();
    return theme->titleDrawingBlock(true, true, this, theme->windowCornerRadius());
}

void BlackWindow::recreateTitleBlockIfNeeded()
{
    if (QLXWindowTheme::enabled() && !titleBarDrawingBlock())
        setTitleBarDrawingBlock(defaultTitleBlock());
}

void BlackWindow::willEnterFullScreen()
{
    if (!QLXWindowTheme::enabled())
        return;
    if (!blackWindowModernSystem()) {
        setBackgroundColour(Qt::transparent);
        setShowsTitle(false);
    }
    m_oldTitleBarHeight = titleBarHeight();
    setTitleBarHeight(0);
}

void BlackWindow::exitedFullScreen()
{
    if (!QLXWindowTheme::enabled())
        return;
    setShowsTitle(true);
    setBackgroundColour(QLXWindowTheme::theme()->windowBackgroundSolidFillAsColor());
    if (m_oldTitleBarHeight != 0)
        setTitleBarHeight(m_oldTitleBarHeight);
    update();
}

void BlackWindow::cleanUp()
{
    setTitleBarDrawingBlock(nullptr);
    QLXTitleBarWindow::cleanUp();
}

void BlackWindow::closeEvent(QCloseEvent *event)
{
    cleanUp();
    QLXTitleBarWindow::closeEvent(event);
}

void BlackWindow::showEvent(QShowEvent *event)
{
    // Shown by any road: the dark title bar comes back too.
    recreateTitleBlockIfNeeded();
    QLXTitleBarWindow::showEvent(event);
}

void BlackWindow::convertControlsToDarkHUD()
{
    if (!QLXWindowTheme::disabled())
        convertControlsToDarkHUD(contentView());
}

// --- BlackPanel ------------------------------------------------------------------------

quint64 BlackPanel::fixedStyleMask(quint64 styleMask)
{
    return styleMask & ~(kUtilityWindowMask | kNonactivatingPanelMask);
}

BlackPanel::BlackPanel(quint64 styleMask, QWidget *parent)
    : BlackWindow(fixedStyleMask(styleMask), parent)
{
    // The window's own set-up ran once in the base; this is the panel's, once.
    panelCommonInit();
}

BlackPanel::~BlackPanel() = default;

void BlackPanel::panelCommonInit()
{
    if (QLXWindowTheme::enabled())
        setTitleBarDrawingBlock(defaultTitleBlock());
    connect(this, &QLXTitleBarWindow::windowDidResize, this, &BlackPanel::updateBackground, Qt::UniqueConnection);
    // Activation changes arrive through applicationWillChangeState().
    setFullScreenButton(nullptr);
    setLevel(kFloatingLevel);
}

void BlackPanel::awakeFromNib()
{
    BlackWindow::awakeFromNib();
    setShowsTitleInFullScreen(true);
    updateBackground();
}

TitleBarDrawingBlock BlackPanel::defaultTitleBlock()
{
    return QLXWindowTheme::theme()->noTitleDrawingBlock(false, this, showIndentUnderTitle());
}

void BlackPanel::applicationWillChangeState(Qt::ApplicationState state)
{
    if (!mimicHideOnDeactivate())
        return;
    if (state == Qt::ApplicationActive)
        applicationBecomingActive();
    else
        applicationResigningActive();
}

void BlackPanel::applicationResigningActive()
{
    setLevel(kNormalLevel);
    setHidesOnDeactivate(true);
}

void BlackPanel::applicationBecomingActive()
{
    setLevel(kFloatingLevel);
    setHidesOnDeactivate(false);
}

void BlackPanel::updateBackground()
{
    if (!QLXWindowTheme::enabled())
        return;
    const auto theme = QLXWindowTheme::theme();
    const QImage image = theme->getImageForRoundedCornersGradient(theme->windowGradient(), QSizeF(size()),
                                                                  theme->panelCornerRadius(), devicePixelRatioF());
    setBackgroundBrush(QBrush(image));
}
