#pragma once
// The sheet shown while an animated GIF or PNG is made from a movie: the
// heading ("Creating Animated GIF..." or "Creating Animated PNG..."), a
// separator, a progress bar of the fraction done and Cancel. Cancel closes
// the sheet, then runs the cancel handler. The heading follows
// isCreatingGIF whether it is set before or after the view is loaded.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include <QtCore/QPointer>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class VORTIQKELVANEAPP_EXPORT GifCreationSheetController : public BaseViewController
{
public:
    using CancelHandler = std::function<void()>;
    // The bar shows fractions in this many steps.
    static constexpr int kBarSteps = 1000;

    explicit GifCreationSheetController(CancelHandler cancelHandler = {});
    ~GifCreationSheetController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void setupConstraints() override;

    // 0.0 to 1.0.
    void setProgress(double fraction);
    double progress() const { return m_progress; }
    void updateEncodingTitle(bool creatingGIF);
    void updateLabels();
    void cancel();

    bool isCreatingGIF() const { return m_isCreatingGIF; }
    void setIsCreatingGIF(bool creatingGIF) { m_isCreatingGIF = creatingGIF; }
    const CancelHandler &cancelHandler() const { return m_cancelHandler; }
    void setCancelHandler(CancelHandler handler) { m_cancelHandler = std::move(handler); }

    QLabel *headerTitleLabel();
    QFrame *separator();
    QProgressBar *progressBar();
    QPushButton *cancelButton();

private:
    CancelHandler m_cancelHandler;
    bool m_isCreatingGIF = false;
    double m_progress = 0.0;
    QPointer<QLabel> m_heading;
    QPointer<QFrame> m_separator;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QPushButton> m_cancelButton;
};
