#include "ProgressSheet/ProgressSheetController.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

ProgressSheetController::ProgressSheetController(CancelHandler cancelHandler)
    : m_cancelHandler(std::move(cancelHandler))
{}

ProgressSheetController::~ProgressSheetController() = default;

QString ProgressSheetController::sceneClassName() const { return QStringLiteral("ProgressSheetController"); }

void ProgressSheetController::loadView()
{
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    m_titleLabel = new QLabel(m_sheetTitle, sheet);
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);
    column->addWidget(m_titleLabel);
    m_progressBar = new QProgressBar(sheet);
    m_progressBar->setRange(0, kBarSteps);
    m_progressBar->setTextVisible(false);
    m_progressBar->setMinimumWidth(320);
    column->addWidget(m_progressBar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), sheet);
    QObject::connect(m_cancelButton.data(), &QPushButton::clicked, m_cancelButton.data(), [this] { cancel(); });
    buttons->addWidget(m_cancelButton);
    column->addLayout(buttons);
    setView(sheet);
    showProgress();
}

QProgressBar *ProgressSheetController::progressBar()
{
    view();
    return m_progressBar;
}

QPushButton *ProgressSheetController::cancelButton()
{
    view();
    return m_cancelButton;
}

QLabel *ProgressSheetController::titleLabel()
{
    view();
    return m_titleLabel;
}

void ProgressSheetController::setSheetTitle(const QString &title)
{
    m_sheetTitle = title;
    setTitle(title);
    if (m_titleLabel)
        m_titleLabel->setText(title);
}

void ProgressSheetController::updateProgressBar(quint64 done, quint64 total)
{
    m_maximum = double(total);
    m_value = double(done);
    showProgress();
}

void ProgressSheetController::updateProgressPercentZeroToOne(double fraction)
{
    m_maximum = 1.0;
    m_value = fraction;
    showProgress();
}

void ProgressSheetController::showProgress()
{
    if (!m_progressBar)
        return;
    const double fraction = m_maximum > 0.0 ? std::clamp(m_value / m_maximum, 0.0, 1.0) : 0.0;
    m_progressBar->setValue(int(std::lround(fraction * kBarSteps)));
}

void ProgressSheetController::cancel()
{
    if (m_cancelButton && !m_cancelButton->isEnabled())
        return; // closing already: the handler ran
    if (m_cancelHandler)
        m_cancelHandler();
    close();
}

void ProgressSheetController::hideCancelButton()
{
    cancelButton()->hide();
    cancelButton()->setEnabled(false);
}

void ProgressSheetController::close()
{
    cancelButton()->setEnabled(false);
    if (presentingViewController())
        dismissController();
    else if (isViewLoaded())
        view()->hide();
}
