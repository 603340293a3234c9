#include "UI/Sharing/VimeoAudioEncodingSheetController.h"

#include "UI/Sharing/SharingSheetHost.h"
#include "UI/Sharing/SharingSheetParts.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <limits>

namespace {

QString vimeoSheetText(const char *text) { return QCoreApplication::translate("VimeoAudioEncodingSheet", text); }

int barValue(quint64 value) { return int(std::min<quint64>(value, quint64(std::numeric_limits<int>::max()))); }

} // namespace

VimeoAudioEncodingSheetController::VimeoAudioEncodingSheetController(CancelHandler cancelHandler)
    : m_cancelHandler(std::move(cancelHandler))
{}

VimeoAudioEncodingSheetController::~VimeoAudioEncodingSheetController() = default;

QString VimeoAudioEncodingSheetController::sceneClassName() const
{
    return QStringLiteral("VimeoAudioEncodingSheetController");
}

void VimeoAudioEncodingSheetController::loadView()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("VimeoEncodingAudioSheet"));
    m_logo = SharingSheetParts::makeLogo(QStringLiteral("vimeo-sharing-logo"), sheet);
    m_heading = SharingSheetParts::makeHeading(vimeoSheetText("Preparing the movie for Vimeo"), sheet);
    m_separator = SharingSheetParts::makeSeparator(sheet);
    m_label = new QLabel(vimeoSheetText("Converting audio..."), sheet);
    m_label->setObjectName(QStringLiteral("encodingLabel"));
    m_progressBar = new QProgressBar(sheet);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setTextVisible(false);
    // Until the first report: maximum 1, value 0.
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(0);
    m_cancelButton = new QPushButton(vimeoSheetText("Cancel"), sheet);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    QObject::connect(m_cancelButton.data(), &QPushButton::clicked, m_cancelButton.data(), [this] { cancel(); });
    setView(sheet);
}

void VimeoAudioEncodingSheetController::setupConstraints()
{
    // Logo and heading over the separator; under it one row of label, bar
    // and Cancel, inset from the sheet's edges.
    const int inset = int(UIConstants::standardInset());
    auto *grid = SharingSheetParts::makeSheetGrid(view(), 0);
    SharingSheetParts::addHeaderRows(grid, m_logo, m_heading, m_separator, inset);
    grid->addWidget(m_label, 3, 0, Qt::AlignVCenter);
    grid->addWidget(m_progressBar, 3, 1, Qt::AlignVCenter);
    grid->addWidget(m_cancelButton, 3, 2, Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);
    BaseViewController::setupConstraints();
}

void VimeoAudioEncodingSheetController::updateProgressBar(quint64 value, quint64 total)
{
    progressBar()->setRange(0, barValue(total));
    progressBar()->setValue(barValue(value));
}

void VimeoAudioEncodingSheetController::closeSheet()
{
    SharingSheetHost::dismissSheet(std::static_pointer_cast<ViewController>(shared_from_this()));
}

void VimeoAudioEncodingSheetController::cancel()
{
    if (m_cancelHandler)
        m_cancelHandler();
    closeSheet();
}

#define VK_VIMEO_SHEET_OUTLET(Type, getter, member)                                                                    \
    Type *VimeoAudioEncodingSheetController::getter()                                                                  \
    {                                                                                                                  \
        view();                                                                                                        \
        return member;                                                                                                 \
    }
VK_VIMEO_SHEET_OUTLET(QLabel, logoImage, m_logo)
VK_VIMEO_SHEET_OUTLET(QLabel, headerTitleLabel, m_heading)
VK_VIMEO_SHEET_OUTLET(QFrame, separator, m_separator)
VK_VIMEO_SHEET_OUTLET(QLabel, encodingLabel, m_label)
VK_VIMEO_SHEET_OUTLET(QProgressBar, progressBar, m_progressBar)
VK_VIMEO_SHEET_OUTLET(QPushButton, cancelButton, m_cancelButton)
#undef VK_VIMEO_SHEET_OUTLET
