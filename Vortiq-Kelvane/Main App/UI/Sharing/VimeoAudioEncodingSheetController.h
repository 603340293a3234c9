#pragma once
// The sheet shown while a movie's sound is converted to two channels before
// it goes to the desktop's video-site service: logo, heading, separator,
// label, progress bar and Cancel. Cancel runs the cancel handler first, then
// closes the sheet; closing a sheet that is not presented does nothing.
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

class VORTIQKELVANEAPP_EXPORT VimeoAudioEncodingSheetController : public BaseViewController
{
public:
    using CancelHandler = std::function<void()>;

    explicit VimeoAudioEncodingSheetController(CancelHandler cancelHandler = {});
    ~VimeoAudioEncodingSheetController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void setupConstraints() override;

    void updateProgressBar(quint64 value, quint64 total);
    void closeSheet();
    void cancel();

    const CancelHandler &cancelHandler() const { return m_cancelHandler; }
    void setCancelHandler(CancelHandler handler) { m_cancelHandler = std::move(handler); }

    QLabel *logoImage();
    QLabel *headerTitleLabel();
    QFrame *separator();
    QLabel *encodingLabel();
    QProgressBar *progressBar();
    QPushButton *cancelButton();

private:
    CancelHandler m_cancelHandler;
    QPointer<QLabel> m_logo;
    QPointer<QLabel> m_heading;
    QPointer<QFrame> m_separator;
    QPointer<QLabel> m_label;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QPushButton> m_cancelButton;
};
