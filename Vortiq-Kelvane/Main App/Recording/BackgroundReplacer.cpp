#include "Recording/BackgroundReplacer.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Windowing/TransparentWindow.h"

#include "Platform/Display/DesktopPicture.h"
#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Input/DesktopCompositor.h"
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QFileInfo>
#include <QtCore/QVariantAnimation>

#include <utility>

namespace {

const QString kBackgroundContentName = QStringLiteral("backgroundReplacerContent");

// The layer host that fills the window, made on first use.
plat::LayerHostWidget *backgroundContentHost(QWidget *window)
{
    if (auto *transparent = dynamic_cast<NSTransparentWindow *>(window)) {
        if (auto *host = dynamic_cast<plat::LayerHostWidget *>(transparent->contentView()))
            return host;
        auto *host = new plat::LayerHostWidget;
        host->setObjectName(kBackgroundContentName);
        host->setAttribute(Qt::WA_TranslucentBackground);
        transparent->setContentView(host);
        host->setRootLayer(plat::Layer::layer());
        return host;
    }
    if (auto *host = window->findChild<plat::LayerHostWidget *>(kBackgroundContentName, Qt::FindDirectChildrenOnly))
        return host;
    auto *host = new plat::LayerHostWidget(window);
    host->setObjectName(kBackgroundContentName);
    host->setGeometry(window->rect());
    host->setRootLayer(plat::Layer::layer());
    host->show();
    return host;
}

} // namespace

namespace BackgroundReplacerWindow {

void setLayerContent(QWidget *window, const QImage &image)
{
    if (!window)
        return;
    plat::LayerHostWidget *host = backgroundContentHost(window);
    const auto root = host->rootLayer();
    root->setContentsGravity(QStringLiteral("resizeAspectFill"));
    root->setMasksToBounds(true);
    root->setContents(image);
    host->update();
}

void setLayerContentFromImage(QWidget *window, const QImage &image) { setLayerContent(window, image); }

void setBackgroundColor(QWidget *window, const QColor &color)
{
    if (!window)
        return;
    plat::LayerHostWidget *host = backgroundContentHost(window);
    host->rootLayer()->setBackgroundColor(color.isValid() ? color : QColor(Qt::transparent));
    host->update();
}

} // namespace BackgroundReplacerWindow

BackgroundReplacer::BackgroundReplacer()
{
    m_overlay = new NSTransparentWindow(QRect());
    m_overlay->setWindowTitle(QStringLiteral("Background Replacer"));
    // Over the desktop, under every normal window; never takes the focus.
    m_overlay->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint
                              | Qt::WindowDoesNotAcceptFocus);
    m_overlay->setAttribute(Qt::WA_ShowWithoutActivating);
    m_overlay->setWindowOpacity(0.0);
    m_overlay->hide();
    // X11 tells of a workspace or screen change through the screens' change.
    m_screensToken = plat::NotificationCenter::defaultCenter().addObserver(
        plat::ScreenList::kScreenParametersDidChangeNotification, {}, plat::DispatchQueue::main(),
        [this](const plat::Notification &) { spaceChanged(); });
}

BackgroundReplacer::~BackgroundReplacer()
{
    m_screensToken.cancel();
    // The window (and its fade, a child of it) belongs to the main thread:
    // when the last reference goes on another thread it is deleted there,
    // without waiting (once the application object has gone, never).
    if (!plat::DispatchQueue::isMainThread()) {
        plat::DispatchQueue::main()->async([overlay = m_overlay] { delete overlay.data(); });
        return;
    }
    stopFade();
    delete m_overlay.data();
}

double BackgroundReplacer::overlayAlpha() const
{
    return m_overlay && m_overlay->isVisible() ? m_overlay->windowOpacity() : 0.0;
}

void BackgroundReplacer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    updateVisualState(nullptr);
}

void BackgroundReplacer::setEnabled(bool enabled, Handler handler)
{
    if (enabled == m_enabled) {
        callHandler(handler);
        return;
    }
    m_enabled = enabled;
    updateVisualState(std::move(handler));
}

void BackgroundReplacer::setScreen(const plat::ScreenPtr &screen)
{
    if (screen == m_screen)
        return;
    m_screen = screen;
    updateVisualState(nullptr);
}

void BackgroundReplacer::spaceChanged() { updateVisualState(nullptr); }

void BackgroundReplacer::callHandler(const Handler &handler)
{
    if (handler)
        handler(true, nullptr);
}

void BackgroundReplacer::updateVisualState(Handler handler)
{
    if (!m_screen) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Background replacer disabled because there is no screen");
        m_enabled = false;
    }
    Picture picture;
    if (m_type == kReplacementNone) {
        if (!m_screen) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
                   "Background replacer disabled because replacement mode is 'none', but no screen is defined");
            m_enabled = false;
        } else if (m_hideIcons && m_enabled) {
            plat::ErrorPtr error;
            const QImage desktop = plat::DesktopPicture::imageForScreen(*m_screen, &error);
            if (desktop.isNull()) {
                QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
                       "Background replacer disabled because there is no desktop URL for %@", m_screen->name);
                m_enabled = false;
            } else {
                picture.image = desktop;
                picture.label = QStringLiteral("_XROOTPMAP_ID");
            }
        }
    } else if (m_type == kReplacementCustomImage) {
        QImage image(m_customBackground);
        // A picture that cannot be loaded leaves what the overlay showed.
        picture.label = QFileInfo(m_customBackground).fileName();
        picture.image = image.isNull() ? std::optional<QImage>(QImage()) : std::optional<QImage>(image);
    }

    // The desktop's own picture over the icons changes nothing but hides
    // them: without hiding the icons it is not shown at all.
    const bool shows = m_enabled && !(m_type == kReplacementNone && !m_hideIcons);
    if (shows) {
        showOverlay(picture, std::move(handler));
    } else if (overlayAlpha() == 1.0) {
        fadeOutOverlayWindow(std::move(handler));
    } else {
        callHandler(handler);
    }
}

void BackgroundReplacer::showOverlay(const Picture &picture, Handler handler)
{
    const double alpha = overlayAlpha();
    const QRectF frame = m_screen->frame;
    const QPointF topLeft = plat::ScreenList::shared().current()->logicalPointFromDesktop(
        QPointF(frame.left(), frame.bottom()));
    m_overlay->setGeometry(QRect(topLeft.toPoint(), frame.size().toSize()));
    WindowLevels::setLevel(m_overlay, m_hideIcons ? kDesktopIconWindowLevel : kDesktopWindowLevel);
    WindowLevels::setCanJoinAllSpaces(m_overlay, true);
    if (picture.image) {
        if (!picture.image->isNull()) {
            BackgroundReplacerWindow::setBackgroundColor(m_overlay, QColor());
            BackgroundReplacerWindow::setLayerContentFromImage(m_overlay, *picture.image);
        }
    } else {
        BackgroundReplacerWindow::setLayerContent(m_overlay, QImage());
        BackgroundReplacerWindow::setBackgroundColor(m_overlay, m_customSolidColor);
    }
    if (alpha != 1.0) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Hiding the desktop using %@, hiding icons: %d", picture.label,
               m_hideIcons ? 1 : 0);
        fadeInOverlayWindow(std::move(handler));
    } else {
        keepBelowNormalWindows();
        callHandler(handler);
    }
}

void BackgroundReplacer::keepBelowNormalWindows()
{
    m_overlay->lower();
    plat::DesktopPicture::setOnAllDesktops(std::uint32_t(m_overlay->winId()));
}

void BackgroundReplacer::stopFade()
{
    if (m_fade) {
        m_fade->stop();
        delete m_fade.data();
    }
}

void BackgroundReplacer::fadeInOverlayWindow(Handler handler)
{
    stopFade();
    const bool composited = plat::DesktopCompositor::isRunning();
    if (!m_overlay->isVisible())
        m_overlay->setWindowOpacity(composited ? 0.0 : 1.0);
    m_overlay->show();
    keepBelowNormalWindows();
    if (!composited) {
        m_overlay->setWindowOpacity(1.0);
        callHandler(handler);
        return;
    }
    auto *fade = new QVariantAnimation(m_overlay);
    fade->setStartValue(m_overlay->windowOpacity());
    fade->setEndValue(1.0);
    fade->setDuration(kFadeMilliseconds);
    QObject::connect(fade, &QVariantAnimation::valueChanged, m_overlay,
                     [overlay = m_overlay](const QVariant &value) { overlay->setWindowOpacity(value.toDouble()); });
    QObject::connect(fade, &QVariantAnimation::finished, m_overlay,
                     [handler = std::move(handler)] { callHandler(handler); });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void BackgroundReplacer::fadeOutOverlayWindow(Handler handler)
{
    stopFade();
    if (!plat::DesktopCompositor::isRunning()) {
        m_overlay->hide();
        m_overlay->setWindowOpacity(0.0);
        callHandler(handler);
        return;
    }
    auto *fade = new QVariantAnimation(m_overlay);
    fade->setStartValue(m_overlay->windowOpacity());
    fade->setEndValue(0.0);
    fade->setDuration(kFadeMilliseconds);
    QObject::connect(fade, &QVariantAnimation::valueChanged, m_overlay,
                     [overlay = m_overlay](const QVariant &value) { overlay->setWindowOpacity(value.toDouble()); });
    QObject::connect(fade, &QVariantAnimation::finished, m_overlay,
                     [overlay = m_overlay, handler = std::move(handler)] {
                         overlay->hide();
                         callHandler(handler);
                     });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
