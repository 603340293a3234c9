#include "UI/Sharing/GifCreationSheetController.h"

#include "UI/Sharing/SharingSheetHost.h"
#include "UI/Sharing/SharingSheetParts.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cmath>

namespace {

QString gifSheetText(const char *text) { return QCoreApplication::translate("GifCreationSheetController", text); }

} // namespace

GifCreationSheetController::GifCreationSheetController(CancelHandler cancelHandler)
    : m_cancelHandler(std::move(cancelHandler))
{}

GifCreationSheetController::~GifCreationSheetController() = default;

QString GifCreationSheetController::sceneClassName() const { return QStringLiteral("GifCreationSheetController"); }

void GifCreationSheetController::loadView()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("GifCreationSheet"));
    m_heading = SharingSheetParts::makeHeading(QString(), sheet);
    m_separator = SharingSheetParts::makeSeparator(sheet);
    m_progressBar = new QProgressBar(sheet);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, kBarSteps);
    m_cancelButton = new QPushButton(gifSheetText("Cancel"), sheet);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    QObject::connect(m_cancelButton.data(), &QPushButton::clicked, m_cancelButton.data(), [this] { cancel(); });
    setView(sheet);
    // Awakening: maximum 1.0, value 0.0 (or what was set before), the heading.
    setProgress(m_progress);
    updateLabels();
}

void GifCreationSheetController::setupConstraints()
{
    const int inset = int(UIConstants::standardInset());
    const int spacing = int(UIConstants::standardSpacing());
    QWidget *sheet = view();
    sheet->setFixedWidth(SharingSheetParts::kSheetWidth);
    auto *grid = new QGridLayout(sheet);
    grid->setContentsMargins(inset, inset, inset, inset);
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(inset);
    grid->addWidget(m_heading, 0, 0, 1, 2, Qt::AlignHCenter);
    grid->addWidget(m_separator, 1, 0, 1, 2);
    grid->addWidget(m_progressBar, 2, 0, Qt::AlignVCenter);
    grid->addWidget(m_cancelButton, 2, 1);
    grid->setColumnStretch(0, 1);
    BaseViewController::setupConstraints();
}

QLabel *GifCreationSheetController::headerTitleLabel()
{
    view();
    return m_heading;
}

QFrame *GifCreationSheetController::separator()
{
    view();
    return m_separator;
}

QProgressBar *GifCreationSheetController::progressBar()
{
    view();
    return m_progressBar;
}

QPushButton *GifCreationSheetController::cancelButton()
{
    view();
    return m_cancelButton;
}

void GifCreationSheetController::setProgress(double fraction)
{
    m_progress = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (m_progressBar)
        m_progressBar->setValue(int(std::lround(m_progress * kBarSteps)));
}

void GifCreationSheetController::updateEncodingTitle(bool creatingGIF)
{
    m_isCreatingGIF = creatingGIF;
    updateLabels();
}

void GifCreationSheetController::updateLabels()
{
    if (m_heading)
        m_heading->setText(m_isCreatingGIF ? gifSheetText("Creating Animated GIF...")
                                           : gifSheetText("Creating Animated PNG..."));
}

void GifCreationSheetController::cancel()
{
    SharingSheetHost::dismissSheet(std::static_pointer_cast<ViewController>(shared_from_this()));
    if (m_cancelHandler)
        m_cancelHandler();
}
