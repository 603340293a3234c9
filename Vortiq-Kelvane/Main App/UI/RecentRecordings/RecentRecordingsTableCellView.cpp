#include "UI/RecentRecordings/RecentRecordingsTableCellView.h"

#include "UI/RecentRecordings/RecentRecordingsController.h"

#include "Models/RecentRecordingsManager.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Progress.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPixmap>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <mutex>

namespace {

QString recentCellTr(const char *text) { return QCoreApplication::translate("RecentRecordingsTableCellView", text); }

constexpr int kRecentCellIconSide = 32;

std::mutex &editingOpenerMutex()
{
    static std::mutex mutex;
    return mutex;
}

EditingWindowOpener::Opener &editingOpenerSlot()
{
    static auto *opener = new EditingWindowOpener::Opener();
    return *opener;
}

} // namespace

// --- Editing window opener -------------------------------------------------------------------------------

void EditingWindowOpener::setOpener(Opener opener)
{
    std::lock_guard lock(editingOpenerMutex());
    editingOpenerSlot() = std::move(opener);
}

void EditingWindowOpener::showEditingWindowForProject(const RecentRecordingPtr &recording)
{
    if (!recording)
        return;
    Opener opener;
    {
        std::lock_guard lock(editingOpenerMutex());
        opener = editingOpenerSlot();
    }
    if (!opener) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "No editing window to open %@ in", recording->name());
        return;
    }
    opener(recording);
}

// --- The common row ----------------------------------------------------------------------------------------

RecentRecordingsTableCellView::RecentRecordingsTableCellView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recentRecordingCell"));
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("recordingIcon"));
    m_icon->setFixedSize(kRecentCellIconSide, kRecentCellIconSide);
    m_icon->setAlignment(Qt::AlignCenter);
    m_notFoundLabel = new QLabel(recentCellTr("Missing"), this);
    m_notFoundLabel->setObjectName(QStringLiteral("recordingNotFoundLabel"));
    m_notFoundLabel->setAlignment(Qt::AlignCenter);
    m_notFoundLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("recordingNameLabel"));
    m_nameLabel->setAttribute(Qt::WA_TranslucentBackground);
    QFont bold = m_nameLabel->font();
    bold.setBold(true);
    m_nameLabel->setFont(bold);
    m_descriptionLabel = new QLabel(this);
    m_descriptionLabel->setObjectName(QStringLiteral("recordingDescriptionLabel"));
    m_descriptionLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_deleteButton = new QPushButton(recentCellTr("Delete"), this);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_deleteButton->setToolTip(recentCellTr("Remove this recording from the list"));
    QObject::connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteRecentRecording(); });
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    m_grid->setHorizontalSpacing(kSpacing);
    m_grid->setVerticalSpacing(kSpacing / 2);
}

RecentRecordingsTableCellView::~RecentRecordingsTableCellView() = default;

void RecentRecordingsTableCellView::setupConstraints()
{
    // The icon with the not-found label over it, the name above the summary.
    m_grid->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignVCenter);
    m_grid->addWidget(m_notFoundLabel, 0, 0, 2, 1, Qt::AlignCenter);
    m_grid->addWidget(m_nameLabel, 0, 1);
    m_grid->addWidget(m_descriptionLabel, 1, 1);
    m_grid->setColumnStretch(1, 1);
    m_haveSetConstraints = true;
}

void RecentRecordingsTableCellView::setObjectValue(const RecentRecordingPtr &recording)
{
    if (!m_haveSetConstraints)
        setupConstraints();
    for (auto &token : m_tokens)
        token.cancel();
    m_tokens.clear();
    m_recording = recording;
    if (recording) {
        QPointer<RecentRecordingsTableCellView> self = this;
        const auto follow = [self](const plat::KeyValueChange &) {
            Serializer::dispatchOnMainIfRequired([self] {
                if (self)
                    self->refresh();
            });
        };
        for (const char *key : {"name", "summary", "thumbnail", "canBeUsed", "thumbnailImage", "movieFile"})
            m_tokens.push_back(recording->observe(QString::fromLatin1(key), plat::ObservingOptions(), follow));
    }
    refresh();
}

void RecentRecordingsTableCellView::refresh()
{
    const RecentRecordingPtr recording = m_recording;
    m_nameLabel->setText(recording ? recording->name() : QString());
    m_descriptionLabel->setText(recording ? recording->summary() : QString());
    const QImage thumbnail = recording ? recording->thumbnail() : QImage();
    m_icon->setPixmap(thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(thumbnail));
    m_notFoundLabel->setVisible(recording && !recording->canBeUsed());
}

void RecentRecordingsTableCellView::deleteRecentRecording()
{
    if (m_recording)
        RecentRecordingsManager::sharedManager()->deleteRecentRecording(m_recording);
}

// --- A finished recording ----------------------------------------------------------------------------------

RecentRecordingsNormalTableCellView::RecentRecordingsNormalTableCellView(QWidget *parent)
    : RecentRecordingsTableCellView(parent)
{
    setObjectName(QStringLiteral("recentRecording"));
    m_editButton = new QPushButton(recentCellTr("Edit"), this);
    m_editButton->setObjectName(QStringLiteral("editButton"));
    QObject::connect(m_editButton, &QPushButton::clicked, this, [this] { openEditingViewWithRecentRecording(); });
    m_shareButton = new QPushButton(recentCellTr("Share"), this);
    m_shareButton->setObjectName(QStringLiteral("shareButton"));
    QObject::connect(m_shareButton, &QPushButton::clicked, this, [this] {
        if (RecentRecordingsController *controller = owner())
            controller->showRecentRecordingsContextualMenu(m_shareButton);
    });
}

RecentRecordingsNormalTableCellView::~RecentRecordingsNormalTableCellView() = default;

void RecentRecordingsNormalTableCellView::setupConstraints()
{
    RecentRecordingsTableCellView::setupConstraints();
    // delete, edit, share at the trailing end, centred on the icon.
    grid()->addWidget(m_deleteButton, 0, 2, 2, 1, Qt::AlignVCenter);
    grid()->addWidget(m_editButton, 0, 3, 2, 1, Qt::AlignVCenter);
    grid()->addWidget(m_shareButton, 0, 4, 2, 1, Qt::AlignVCenter);
}

void RecentRecordingsNormalTableCellView::openEditingViewWithRecentRecording()
{
    EditingWindowOpener::showEditingWindowForProject(recentRecording());
}

// --- A recording being encoded --------------------------------------------------------------------------------

RecentRecordingsEncodingTableCellView::RecentRecordingsEncodingTableCellView(QWidget *parent)
    : RecentRecordingsTableCellView(parent)
{
    setObjectName(QStringLiteral("encodingRecording"));
    m_progressView = new QProgressBar(this);
    m_progressView->setObjectName(QStringLiteral("progressView"));
    m_progressView->setRange(0, 1000);
    m_progressView->setTextVisible(false);
}

RecentRecordingsEncodingTableCellView::~RecentRecordingsEncodingTableCellView()
{
    QObject::disconnect(m_progressConnection);
}

void RecentRecordingsEncodingTableCellView::setupConstraints()
{
    RecentRecordingsTableCellView::setupConstraints();
    // The progress below the name (in the summary's place), delete at the end.
    grid()->removeWidget(m_descriptionLabel);
    m_descriptionLabel->hide();
    grid()->addWidget(m_progressView, 1, 1);
    grid()->addWidget(m_deleteButton, 0, 2, 2, 1, Qt::AlignVCenter);
}

void RecentRecordingsEncodingTableCellView::refresh()
{
    RecentRecordingsTableCellView::refresh();
    const RecentRecordingPtr recording = recentRecording();
    QObject::disconnect(m_progressConnection);
    if (const auto progress = recording ? recording->encodingProgress() : nullptr) {
        QPointer<QProgressBar> bar = m_progressView;
        m_progressConnection = QObject::connect(progress.get(), &plat::Progress::fractionCompletedChanged,
                                                m_progressView, [bar](double fraction) {
                                                    if (bar)
                                                        bar->setValue(int(fraction * 1000.0));
                                                });
    }
    m_progressView->setValue(recording ? int(recording->progressAsDouble() * 1000.0) : 0);
}
