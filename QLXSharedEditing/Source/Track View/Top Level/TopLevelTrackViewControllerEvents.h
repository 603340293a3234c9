#pragma once
// The timeline controller's Qt side: it follows the track area's size and
// the pointer while split mode tracks it, and receives the coasting
// animator's steps. Main thread.
#include <QtCore/QObject>
#include <QtCore/QVariant>

#include <memory>

class TopLevelTrackViewController;

class TopLevelTrackViewControllerEvents : public QObject
{
    Q_OBJECT

public:
    explicit TopLevelTrackViewControllerEvents(std::weak_ptr<TopLevelTrackViewController> controller,
                                               QObject *parent = nullptr);
    // The coasting animator's step and completion.
    Q_INVOKABLE void ballisticsAnimation(QVariant value);
    Q_INVOKABLE void ballisticsAnimationComplete();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::weak_ptr<TopLevelTrackViewController> m_controller;
};
