#pragma once
// One notice banner of the main window: a rounded, bordered strip in its own
// colour with an optional icon, a line of text and optional buttons, each
// button running its handler. A banner has no timing of its own: it stays
// until its owner removes it from the list.
//
// Layout (standard spacing 8, standard inset 20): the icon 20 from the
// leading edge and 8 from top and bottom, the text 8 after it (20 from the
// edge without an icon) taking the spare width, and the buttons in a row at
// the trailing end, 8 apart, 8 after the text and 20 before the edge; a
// banner without buttons keeps no room for them.
//
// Button identifiers are "NotificationButton-%d", numbered by one counter
// for the whole run.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

class VORTIQKELVANEAPP_EXPORT NotificationController : public BaseViewController
{
public:
    using Handler = std::function<void()>;
    static constexpr int kBorderRadius = 5;

    static std::shared_ptr<NotificationController> notificationWithText(const QString &text, const QColor &color,
                                                                        const QImage &icon);
    // Light yellow with the caution icon.
    static std::shared_ptr<NotificationController> warningNotificationWithText(const QString &text);
    // Light cyan without an icon.
    static std::shared_ptr<NotificationController> informationNotificationWithText(const QString &text);

    NotificationController(const QString &text, const QColor &color, const QImage &icon);
    ~NotificationController() override;

    QString sceneClassName() const override;

    const QString &text() const { return m_text; }
    const QColor &color() const { return m_color; }
    const QImage &icon() const { return m_icon; }
    int borderRadius() const { return m_borderRadius; }
    // color blended 0.35 (border) and 0.65 of the way towards black.
    QColor darkerColor() const;
    QColor darkerDarkerColor() const;

    // Adds a button; the handler runs on each press (the banner stays).
    QPushButton *addButton(const QString &title, Handler handler);
    const std::vector<QPointer<QPushButton>> &buttons() const { return m_buttons; }
    // The action of every banner button: runs the handler stored under the
    // button's identifier; anything else is ignored.
    void handleButton(QObject *sender);

    QLabel *imageView() const { return m_imageView; }
    QLabel *mainTextLabel() const { return m_mainTextLabel; }
    QWidget *buttonsView() const { return m_buttonsView; }

    void loadView() override;
    void viewWillAppear() override;
    void updateViewConstraints() override;

private:
    QString m_text;
    QColor m_color;
    QImage m_icon;
    int m_borderRadius = kBorderRadius;
    std::vector<QPointer<QPushButton>> m_buttons;
    std::map<QString, Handler> m_buttonHandlers;
    QPointer<QLabel> m_imageView;
    QPointer<QLabel> m_mainTextLabel;
    QPointer<QWidget> m_buttonsView;
};

using NotificationControllerPtr = std::shared_ptr<NotificationController>;
