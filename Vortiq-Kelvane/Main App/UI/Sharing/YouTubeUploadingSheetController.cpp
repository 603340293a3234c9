#include "UI/Sharing/YouTubeUploadingSheetController.h"

#include "UI/Sharing/SharingSheetHost.h"
#include "UI/Sharing/SharingSheetParts.h"
#include "Utilities/Categories/AttributedStringHyperlink.h"

#include "QLXSharedModern/UI/UIConstants.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <limits>

namespace {

QString uploadSheetText(const char *text) { return QCoreApplication::translate("YouTubeUploadingSheet", text); }

int uploadBarValue(quint64 value) { return int(std::min<quint64>(value, quint64(std::numeric_limits<int>::max()))); }

} // namespace

YouTubeUploadingSheetController::YouTubeUploadingSheetController(Handler handler)
    : m_handler(std::move(handler))
    , m_progressTitle(uploadSheetText("Uploading..."))
{}

YouTubeUploadingSheetController::~YouTubeUploadingSheetController() = default;

QString YouTubeUploadingSheetController::sceneClassName() const
{
    return QStringLiteral("YouTubeUploadingSheetController");
}

void YouTubeUploadingSheetController::loadView()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("YouTubeUploadingSheet"));
    m_logo = SharingSheetParts::makeLogo(QStringLiteral("youtube-sharing-logo"), sheet);
    m_heading = SharingSheetParts::makeHeading(uploadSheetText("Sharing to YouTube"), sheet);
    m_separator = SharingSheetParts::makeSeparator(sheet);
    m_uploadingLabel = new QLabel(m_progressTitle, sheet);
    m_uploadingLabel->setTextFormat(Qt::PlainText);
    m_progressBar = new QProgressBar(sheet);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(0);
    m_cancelButton = new QPushButton(uploadSheetText("Cancel"), sheet);
    QObject::connect(m_cancelButton.data(), &QPushButton::clicked, sheet, [this] { cancel(); });
    m_statusLabel = new QLabel(sheet);
    m_statusLabel->setAlignment(Qt::AlignHCenter);
    m_linkLabel = new QLabel(sheet);
    m_linkLabel->setTextFormat(Qt::RichText);
    m_linkLabel->setOpenExternalLinks(true);
    m_linkLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_linkLabel->setAlignment(Qt::AlignHCenter);
    if (m_publicationURL.isValid())
        setPublicationURL(m_publicationURL);
    setView(sheet);
}

void YouTubeUploadingSheetController::setupConstraints()
{
    const int inset = int(UIConstants::standardInset());
    auto *grid = SharingSheetParts::makeSheetGrid(view(), 0);
    SharingSheetParts::addHeaderRows(grid, m_logo, m_heading, m_separator, inset);
    grid->addWidget(m_uploadingLabel, 3, 0, Qt::AlignVCenter);
    grid->addWidget(m_progressBar, 3, 1, Qt::AlignVCenter);
    grid->addWidget(m_cancelButton, 3, 2, Qt::AlignVCenter);
    grid->addWidget(m_statusLabel, 4, 0, 1, 3, Qt::AlignHCenter);
    grid->addWidget(m_linkLabel, 5, 0, 1, 3, Qt::AlignHCenter);
    grid->setColumnStretch(1, 1);
    BaseViewController::setupConstraints();
}

void YouTubeUploadingSheetController::setProgressTitle(const QString &title)
{
    m_progressTitle = title;
    if (m_uploadingLabel)
        m_uploadingLabel->setText(title);
}

void YouTubeUploadingSheetController::setPublicationURL(const QUrl &url)
{
    m_publicationURL = url;
    if (m_linkLabel)
        m_linkLabel->setText(AttributedStringHyperlink::hyperlinkFromString(url.toString(), url));
}

void YouTubeUploadingSheetController::updateProgressBar(quint64 value, quint64 total)
{
    progressBar()->setRange(0, uploadBarValue(total));
    progressBar()->setValue(uploadBarValue(value));
}

void YouTubeUploadingSheetController::uploadComplete()
{
    progressBar()->setRange(0, 1);
    progressBar()->setValue(1);
    statusLabel()->setText(uploadSheetText("Upload Complete!"));
    m_status = kComplete;
    std::weak_ptr<ViewController> weak = weak_from_this();
    QTimer::singleShot(kCloseDelayMs, view(), [weak] {
        if (const auto self = std::static_pointer_cast<YouTubeUploadingSheetController>(weak.lock()))
            self->closeSheetAndCallHandler();
    });
}

void YouTubeUploadingSheetController::uploadFailed()
{
    m_status = kFailed;
    statusLabel()->setText(uploadSheetText("Upload Failed."));
    closeSheetAndCallHandler();
}

void YouTubeUploadingSheetController::cancel()
{
    if (m_status == kUploading)
        m_status = kCancelled;
    closeSheetAndCallHandler();
}

void YouTubeUploadingSheetController::closeSheetAndCallHandler()
{
    if (m_closed)
        return; // the handler hears each sheet's end once
    m_closed = true;
    SharingSheetHost::dismissSheet(std::static_pointer_cast<ViewController>(shared_from_this()));
    if (m_handler)
        m_handler(m_status);
}

QLabel *YouTubeUploadingSheetController::uploadingLabel()
{
    view();
    return m_uploadingLabel;
}

QProgressBar *YouTubeUploadingSheetController::progressBar()
{
    view();
    return m_progressBar;
}

QPushButton *YouTubeUploadingSheetController::cancelButton()
{
    view();
    return m_cancelButton;
}

QLabel *YouTubeUploadingSheetController::statusLabel()
{
    view();
    return m_statusLabel;
}

QLabel *YouTubeUploadingSheetController::linkLabel()
{
    view();
    return m_linkLabel;
}
