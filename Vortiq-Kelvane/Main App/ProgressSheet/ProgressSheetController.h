#pragma once
// A sheet over the main window while the user waits: a title, a determinate
// progress bar and a Cancel button (hidden for waits that cannot be
// cancelled). Cancel runs the handler once and closes the sheet; the button
// is disabled from the moment the sheet starts closing, so a second press
// cannot run the handler again.
//
// Threads: the main thread; callers that work elsewhere hop to it to report.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/ViewControllers/ViewController.h"

#include <QtCore/QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class VORTIQKELVANEAPP_EXPORT ProgressSheetController : public ViewController
{
public:
    using CancelHandler = std::function<void()>;
    // The bar's resolution: its value runs from 0 to this.
    static constexpr int kBarSteps = 10000;

    explicit ProgressSheetController(CancelHandler cancelHandler = {});
    ~ProgressSheetController() override;

    QString sceneClassName() const override;

    QString sheetTitle() const { return m_sheetTitle; }
    void setSheetTitle(const QString &title);
    void updateProgressBar(quint64 done, quint64 total);
    void updateProgressPercentZeroToOne(double fraction);
    // The bar's value and maximum as last set.
    double progressValue() const { return m_value; }
    double progressMaximum() const { return m_maximum; }

    void cancel();
    void hideCancelButton();
    void close();

    QProgressBar *progressBar();
    QPushButton *cancelButton();
    QLabel *titleLabel();

    void loadView() override;

private:
    void showProgress();

    CancelHandler m_cancelHandler;
    QString m_sheetTitle;
    double m_value = 0.0;
    double m_maximum = 1.0;
    QPointer<QLabel> m_titleLabel;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QPushButton> m_cancelButton;
};
