#include "MenuBar/MenuBarController.h"

#include "MenuBar/StatusItemRecorder.h"
#include "Preferences/VortiqKelvanePreferences.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Logging/Defaults/KeyComboTransformer.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Utils.h"

#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <exception>

namespace {

constexpr int kStatusIconSize = 16;
constexpr int kUpdateIntervalMs = 1000;
constexpr float kActiveIconOpacity = 0.9f;
constexpr float kIdleIconOpacity = 0.3f;
constexpr qreal kTextX = 4.5;
constexpr qreal kUpperTextY = 10.0;
constexpr qreal kLowerTextY = 1.0;
constexpr qreal kIconRightInset = 4.5;
constexpr int kMiniControlFontPixels = 9;

const QString kGoodImageName = QStringLiteral("statusmenu-allgood.png");
const QString kGoodImageOffName = QStringLiteral("statusmenu-warning-off.png");
const QString kPrerollImageName = QStringLiteral("statusmenu-preroll.png");
const QString kWarningImageName = QStringLiteral("statusmenu-warning.png");

// The menu items' bindings last for the run; one whose item is gone does nothing.
std::vector<plat::ObservationToken> &menuItemBindings()
{
    static std::vector<plat::ObservationToken> bindings;
    return bindings;
}

void applyShortcut(QAction *item, const QString &shortcutKey)
{
    const QVariantMap stored = plat::UserDefaults::standardUserDefaults().dictionaryForKey(shortcutKey);
    if (!stored.contains(kShortcutKeyCodeKey)) {
        item->setShortcut(QKeySequence());
        return;
    }
    const KeyCombo combo {stored.value(kShortcutModifierFlagsKey).toULongLong(),
                          stored.value(kShortcutKeyCodeKey).toLongLong()};
    item->setShortcut(KeyComboTransformer::keySequenceForKeyCombo(combo));
}

// A rectangle given bottom-up (origin bottom-left) in a picture of this height.
QRectF flipped(qreal x, qreal y, qreal width, qreal height, int pictureHeight)
{
    return QRectF(x, pictureHeight - y - height, width, height);
}

QImage makeStatusIcon(const QColor &fill, bool warning)
{
    QImage icon(kStatusIconSize, kStatusIconSize, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    if (warning) {
        QPainterPath triangle;
        triangle.moveTo(8, 1);
        triangle.lineTo(15, 14);
        triangle.lineTo(1, 14);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(7.25, 5, 1.5, 5));
        painter.drawRect(QRectF(7.25, 11, 1.5, 1.5));
    } else {
        painter.drawEllipse(QRectF(2, 2, 12, 12));
    }
    return icon;
}

} // namespace

QImage MenuBarController::statusIconNamed(const QString &name)
{
    if (name == kGoodImageName)
        return makeStatusIcon(QColor(40, 190, 70), false);
    if (name == kGoodImageOffName)
        return makeStatusIcon(QColor(128, 128, 128), false);
    if (name == kPrerollImageName)
        return makeStatusIcon(QColor(245, 166, 35), false);
    if (name == kWarningImageName)
        return makeStatusIcon(QColor(220, 40, 40), true);
    return QImage();
}

MenuBarController::MenuBarController()
    : m_alive(std::make_shared<bool>(true))
{}

MenuBarController::~MenuBarController()
{
    *m_alive = false;
    m_showStatusToken.cancel();
    m_recorderTokens.clear();
    delete m_updateTimer.data();
    delete m_statusBarItem.data();
}

void MenuBarController::awakeFromNib()
{
    if (m_startMenuItem)
        return; // set up already
    m_goodImage = statusIconNamed(kGoodImageName);
    m_goodImageOff = statusIconNamed(kGoodImageOffName);
    m_prerollImage = statusIconNamed(kPrerollImageName);
    m_warningImage = statusIconNamed(kWarningImageName);

    m_statusBarMenu = std::make_unique<QMenu>();
    m_startMenuItem = m_statusBarMenu->addAction(QStringLiteral("Start Recording"));
    m_stopMenuItem = m_statusBarMenu->addAction(QStringLiteral("Stop Recording"));
    m_pauseMenuItem = m_statusBarMenu->addAction(QStringLiteral("Pause Recording"));
    m_abortMenuItem = m_statusBarMenu->addAction(QStringLiteral("Abort Recording"));
    m_retakeMenuItem = m_statusBarMenu->addAction(QStringLiteral("Retake Recording"));
    m_statusBarMenu->addSeparator();
    m_fullScreenCameraMenuItem = m_statusBarMenu->addAction(QStringLiteral("Camera Full Screen"));
    m_pictureInPictureCameraMenuItem = m_statusBarMenu->addAction(QStringLiteral("Camera Picture in Picture"));
    m_hideCameraMenuItem = m_statusBarMenu->addAction(QStringLiteral("Hide Camera"));
    m_statusBarMenu->addSeparator();
    m_toggleControlPanelMenuItem = m_statusBarMenu->addAction(QStringLiteral("Show or Hide Control Panel"));

    m_statusBarItem = new QSystemTrayIcon();
    m_statusBarItem->setContextMenu(m_statusBarMenu.get());
    // A left click opens the menu as well.
    QMenu *menu = m_statusBarMenu.get();
    QObject::connect(m_statusBarItem.data(), &QSystemTrayIcon::activated, menu,
                     [menu](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger)
                             menu->popup(QCursor::pos());
                     });

    const std::pair<QAction *, const QString *> bindings[] = {
        {m_startMenuItem, &kShortcutStartRecording},
        {m_stopMenuItem, &kShortcutStopRecording},
        {m_abortMenuItem, &kShortcutAbortRecording},
        {m_pauseMenuItem, &kShortcutPauseRecording},
        {m_retakeMenuItem, &kShortcutRetakeRecording},
        {m_fullScreenCameraMenuItem, &kShortcutCameraFullScreen},
        {m_pictureInPictureCameraMenuItem, &kShortcutCameraPictureInPicture},
        {m_hideCameraMenuItem, &kShortcutCameraHidden},
        {m_toggleControlPanelMenuItem, &kShortcutToggleControlPanel},
    };
    for (const auto &[item, key] : bindings)
        bindMenuItem(item, *key);

    setEnabled(plat::UserDefaults::standardUserDefaults().boolForKey(kShowStatusInMenuBar));
    std::weak_ptr<bool> alive = m_alive;
    m_showStatusToken = plat::UserDefaults::standardUserDefaults().observe(
        kShowStatusInMenuBar, plat::ObservingOption::New, [this, alive](const plat::KeyValueChange &) {
            plat::DispatchQueue::main()->async([this, alive] {
                if (const auto live = alive.lock(); live && *live)
                    showStatusPreferenceChanged();
            });
        });
    updateIcon();
}

void MenuBarController::bindMenuItem(QAction *menuItem, const QString &shortcutKey)
{
    if (!menuItem)
        return;
    QPointer<QAction> item(menuItem);
    menuItemBindings().push_back(plat::UserDefaults::standardUserDefaults().observe(
        VortiqKelvanePreferences::keyForKeyPath(VortiqKelvanePreferences::keyPathForShortcut(shortcutKey)),
        plat::ObservingOption::Initial | plat::ObservingOption::New, [item, shortcutKey](const plat::KeyValueChange &) {
            auto apply = [item, shortcutKey] {
                if (item)
                    applyShortcut(item, shortcutKey);
            };
            if (plat::DispatchQueue::isMainThread())
                apply();
            else
                plat::DispatchQueue::main()->async(apply);
        }));
}

void MenuBarController::listenToRecorder(const std::shared_ptr<StatusItemRecorder> &recorder)
{
    m_recorderTokens.clear();
    m_currentRecorder = recorder;
    if (!recorder)
        return;
    std::weak_ptr<bool> alive = m_alive;
    for (const char *key : {"recordingStatus", "cameraPosition"}) {
        m_recorderTokens.push_back(recorder->observable().observe(
            QString::fromLatin1(key), plat::ObservingOption::Initial | plat::ObservingOption::New,
            [this, alive](const plat::KeyValueChange &) {
                plat::DispatchQueue::main()->async([this, alive] {
                    if (const auto live = alive.lock(); live && *live)
                        updateIcon();
                });
            }));
    }
}

void MenuBarController::stopListeningToCurrentRecorder()
{
    stopUpdateTimer();
    m_recorderTokens.clear();
    m_currentRecorder.reset();
    queueUpdateIcon();
}

void MenuBarController::queueUpdateIcon()
{
    std::weak_ptr<bool> alive = m_alive;
    plat::DispatchQueue::main()->async([this, alive] {
        if (const auto live = alive.lock(); live && *live)
            updateIcon();
    });
}

void MenuBarController::setEnabled(bool enabled)
{
    m_enabled = enabled;
    std::weak_ptr<bool> alive = m_alive;
    plat::DispatchQueue::main()->async([this, alive] {
        if (const auto live = alive.lock(); !live || !*live)
            return;
        applyVisibility();
        updateIcon();
    });
}

void MenuBarController::applyVisibility()
{
    if (m_statusBarItem)
        m_statusBarItem->setVisible(m_enabled);
}

int MenuBarController::statusBarWidth() const
{
    const std::shared_ptr<StatusItemRecorder> recorder = m_currentRecorder.lock();
    return recorder && recorder->recordingCamera() ? kWidthWithCamera : kWidth;
}

void MenuBarController::startUpdateTimer()
{
    if (m_updateTimer)
        return;
    m_updateTimer = new QTimer();
    m_updateTimer->setInterval(kUpdateIntervalMs);
    QObject::connect(m_updateTimer.data(), &QTimer::timeout, [this] { updateIcon(); });
    m_updateTimer->start();
}

void MenuBarController::stopUpdateTimer()
{
    delete m_updateTimer.data();
    m_updateTimer = nullptr;
}

bool MenuBarController::isUpdateTimerRunning() const { return m_updateTimer != nullptr; }

void MenuBarController::showStatusPreferenceChanged()
{
    setEnabled(plat::UserDefaults::standardUserDefaults().boolForKey(kShowStatusInMenuBar));
    if (m_enabled && !m_updateTimer)
        startUpdateTimer();
    else if (!m_enabled && m_updateTimer)
        stopUpdateTimer();
}

void MenuBarController::updateIcon()
{
    const std::shared_ptr<StatusItemRecorder> recorder = m_currentRecorder.lock();
    if (!m_updateTimer && recorder && recorder->recordingStatus() == StatusItemRecorder::kStarted)
        startUpdateTimer();
    if (!m_enabled)
        return;
    // Redrawn on every refresh, at the width of the moment.
    m_barImage = QImage();
    if (m_statusBarItem) {
        m_statusBarItem->setIcon(QIcon(QPixmap::fromImage(trayImage())));
        m_statusBarItem->setToolTip(toolTip());
    }
}

QString MenuBarController::timeText() const
{
    const std::shared_ptr<StatusItemRecorder> recorder = m_currentRecorder.lock();
    if (!recorder)
        return QStringLiteral("00:00:00");
    const qint64 seconds = std::max<qint64>(0, recorder->recordingDurationSeconds());
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

QString MenuBarController::toolTip() const { return QStringLiteral("Vortiq %1").arg(timeText()); }

QImage MenuBarController::image()
{
    if (m_barImage.isNull()) {
        const int width = statusBarWidth();
        QImage picture(width, kStatusBarThickness, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        drawStatusImage(painter, width, kStatusBarThickness);
        painter.end();
        m_barImage = picture;
    }
    return m_barImage;
}

QImage MenuBarController::trayImage()
{
    // The right-hand part of the picture: the status icon, and the camera
    // frame when there is one, on a square.
    const QImage picture = image();
    const qreal iconLeft = picture.width() - kStatusIconSize - kIconRightInset;
    const qreal partLeft = statusBarWidth() == kWidthWithCamera ? iconLeft - 20 + 2 : iconLeft;
    const int left = int(std::floor(partLeft)) - 1;
    const int side = std::max(picture.width() - left, picture.height());
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage(QPointF(0, (side - picture.height()) / 2.0), picture,
                      QRectF(left, 0, picture.width() - left, picture.height()));
    return square;
}

void MenuBarController::drawStatusImage(QPainter &painter, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const bool dark = Utils::isDarkYosemite();
    painter.save();
    try {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(0, 0, width, height), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

        QColor shadow = dark ? QColor(Qt::black) : QColor(Qt::white);
        shadow.setAlphaF(0.6f);
        const QColor textColour = QColor::fromRgbF(dark ? 1.0f : 0.08f, dark ? 1.0f : 0.08f, dark ? 1.0f : 0.08f, 1.0f);
        QFont font;
        font.setPixelSize(kMiniControlFontPixels);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        // The shadow lies one point below (offset (0, -1) bottom-up).
        auto drawText = [&](qreal x, qreal y, const QString &text) {
            const qreal baseline = height - (y + metrics.descent());
            painter.setPen(shadow);
            painter.drawText(QPointF(x, baseline + 1), text);
            painter.setPen(textColour);
            painter.drawText(QPointF(x, baseline), text);
        };
        drawText(kTextX, kUpperTextY, QStringLiteral("Vortiq"));

        const std::shared_ptr<StatusItemRecorder> recorder = m_currentRecorder.lock();
        QImage icon = m_goodImageOff;
        float opacity = kIdleIconOpacity;
        if (recorder) {
            switch (recorder->recordingStatus()) {
            case StatusItemRecorder::kStarting:
            case StatusItemRecorder::kPaused:
                icon = m_prerollImage;
                opacity = kActiveIconOpacity;
                break;
            case StatusItemRecorder::kStarted:
                icon = m_goodImage;
                opacity = kActiveIconOpacity;
                break;
            case StatusItemRecorder::kFailed:
                icon = m_warningImage;
                opacity = kActiveIconOpacity;
                break;
            default: break;
            }
        }
        drawText(kTextX, kLowerTextY, timeText());

        // The icon's source rectangle starts (H - h) / 2 below it: its
        // bottom row lands that far above the picture's bottom, and what
        // would lie above h is cut off.
        const qreal iconWidth = icon.width();
        const qreal iconHeight = icon.height();
        const qreal iconX = width - iconWidth - kIconRightInset;
        const qreal lift = (height - iconHeight) / 2.0;
        if (!icon.isNull() && iconHeight > lift) {
            const QRectF target = flipped(iconX, lift, iconWidth, iconHeight - lift, height);
            const QRectF source(0, lift, iconWidth, iconHeight - lift);
            QImage iconShadow = icon;
            {
                QPainter tint(&iconShadow);
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(iconShadow.rect(), shadow);
            }
            painter.setOpacity(opacity);
            painter.drawImage(target.translated(0, 1), iconShadow, source);
            painter.drawImage(target, icon, source);
            painter.setOpacity(1.0);
        }

        if (recorder && recorder->recordingCamera()) {
            const qreal frameX = width - iconWidth - kIconRightInset - 20 + 2;
            auto strokeOrFill = [&](const QRectF &rect, qreal radius, bool fill) {
                for (int pass = 0; pass < 2; ++pass) {
                    const QColor colour = pass == 0 ? shadow : textColour;
                    const QRectF placed = rect.translated(0, pass == 0 ? 1 : 0);
                    if (fill) {
                        painter.setPen(Qt::NoPen);
                        painter.setBrush(colour);
                    } else {
                        painter.setPen(QPen(colour, 1.0));
                        painter.setBrush(Qt::NoBrush);
                    }
                    painter.drawRoundedRect(placed, radius, radius);
                }
            };
            strokeOrFill(flipped(frameX, 2.5, 18, 16, height), 2, false);
            switch (recorder->cameraPosition()) {
            case StatusItemRecorder::kPictureInPicture:
                strokeOrFill(flipped(frameX + 7.5, 9, 9, 8, height), 1, true);
                break;
            case StatusItemRecorder::kFullScreen:
                strokeOrFill(flipped(frameX + 1.5, 4, 15, 13, height), 1, true);
                break;
            default: break;
            }
        }
    } catch (const std::exception &exception) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error drawing into status icon: %@",
               QString::fromUtf8(exception.what()));
    }
    painter.restore();
}

QSystemTrayIcon *MenuBarController::statusBarItem() const { return m_statusBarItem.data(); }
