#include "UI/RecentRecordings/RecentRecordingsController.h"

#include "UI/RecentRecordings/RecentRecordingsTableCellView.h"

#include "App/KelvaneApp.h"
#include "App/VortiqMainWindowController.h"

#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"

#include <QtWidgets/QMainWindow>
#include "Models/RecentRecordingsManager.h"
#include "Models/SharingManager.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/UI/MenuChecker.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Desktop/Opener.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableWidget>

#include <mutex>

namespace {

QString recentListTr(const char *text) { return QCoreApplication::translate("RecentRecordingsController", text); }

constexpr int kRecentListSpacing = 8; // the standard spacing

std::mutex &recentListHooksMutex()
{
    static std::mutex mutex;
    return mutex;
}

RecentRecordingsSharing &recentListSharingSlot()
{
    static auto *sharing = new RecentRecordingsSharing();
    return *sharing;
}

RecentRecordingsController::OpenPanelRunner &recentListOpenPanelSlot()
{
    static auto *runner = new RecentRecordingsController::OpenPanelRunner();
    return *runner;
}

std::optional<QString> recentListRunOpenPanel(const RecentRecordingsController::OpenPanelRequest &request)
{
    RecentRecordingsController::OpenPanelRunner runner;
    {
        std::lock_guard lock(recentListHooksMutex());
        runner = recentListOpenPanelSlot();
    }
    if (runner)
        return runner(request);
    QFileDialog panel(nullptr, request.title, request.startPath);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setLabelText(QFileDialog::Accept, request.prompt);
    QStringList patterns;
    for (const QString &type : request.allowedFileTypes)
        patterns << QStringLiteral("*.") + type;
    panel.setNameFilter(patterns.join(QLatin1Char(' ')));
    if (QFileInfo(request.startPath).isFile())
        panel.selectFile(request.startPath);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return panel.selectedFiles().first();
}

// The table that drags a row's movie out to other applications.
class RecentRecordingsTable : public QTableWidget
{
public:
    RecentRecordingsTable(RecentRecordingsController *owner, QWidget *parent)
        : QTableWidget(parent)
        , m_owner(owner)
    {}

protected:
    void startDrag(Qt::DropActions) override
    {
        const int row = currentRow();
        QMimeData *data = m_owner->writeRowsToPasteboard({row});
        if (!data)
            return;
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const RecentRecordingPtr recording = RecentRecordingsManager::sharedManager()->objectAtIndexedSubscript(row);
        if (recording && !recording->thumbnail().isNull())
            drag->setPixmap(QPixmap::fromImage(recording->thumbnail()));
        drag->exec(Qt::CopyAction);
    }

private:
    RecentRecordingsController *m_owner;
};

} // namespace

// --- Sharing -------------------------------------------------------------------------------------------------

void RecentRecordingsSharing::install(RecentRecordingsSharing sharing)
{
    std::lock_guard lock(recentListHooksMutex());
    recentListSharingSlot() = std::move(sharing);
}

RecentRecordingsSharing RecentRecordingsSharing::installed()
{
    std::lock_guard lock(recentListHooksMutex());
    return recentListSharingSlot();
}

void RecentRecordingsController::setOpenPanelRunner(OpenPanelRunner runner)
{
    std::lock_guard lock(recentListHooksMutex());
    recentListOpenPanelSlot() = std::move(runner);
}

std::vector<RecentRecordingsSharing::Service> RecentRecordingsController::sharingServicesForRecentRecording()
{
    const RecentRecordingsSharing sharing = RecentRecordingsSharing::installed();
    if (sharing.services)
        return sharing.services();
    // The sharing manager's video services, in menu order.
    std::vector<RecentRecordingsSharing::Service> services;
    for (const plat::SharingServicePtr &service : SharingManager::sharedManager()->videoSharingServices())
        if (service)
            services.push_back({service->menuItemTitle().isEmpty() ? service->title() : service->menuItemTitle(),
                                service->image(), service});
    return services;
}

void RecentRecordingsController::addServices(const std::vector<RecentRecordingsSharing::Service> &services, QMenu *menu,
                                             RecentRecordingsController *target)
{
    if (!menu)
        return;
    for (const auto &service : services) {
        QAction *item = menu->addAction(service.menuItemTitle);
        if (!service.image.isNull())
            item->setIcon(QIcon(QPixmap::fromImage(service.image)));
        MenuChecker::setTagOfItem(item, kTagShare);
        item->setData(QVariant::fromValue(service.service));
        if (target)
            QObject::connect(item, &QAction::triggered, menu, [target, item] { target->shareRecentRecording(item); });
    }
}

void RecentRecordingsController::addStandardSharingServicesToMenu(QMenu *menu, RecentRecordingsController *target)
{
    addServices(sharingServicesForRecentRecording(), menu, target);
}

// --- Life ---------------------------------------------------------------------------------------------------

RecentRecordingsController::RecentRecordingsController() = default;

RecentRecordingsController::~RecentRecordingsController()
{
    *m_alive = false;
    for (auto &token : m_appearedTokens)
        token.cancel();
    for (auto &token : m_loadedTokens)
        token.cancel();
}

void RecentRecordingsController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("recentRecordings"));
    m_heading = new QLabel(recentListTr("Recent Recordings"), view);
    m_heading->setObjectName(QStringLiteral("recentRecordingsLabel"));
    m_clearMissing = new QPushButton(recentListTr("Clear Missing"), view);
    m_clearMissing->setObjectName(QStringLiteral("clearMissingButton"));
    QObject::connect(m_clearMissing, &QPushButton::clicked, view, [this] { clearMissingRecentRecordings(); });
    m_clearAll = new QPushButton(recentListTr("Clear All"), view);
    m_clearAll->setObjectName(QStringLiteral("clearAllButton"));
    QObject::connect(m_clearAll, &QPushButton::clicked, view, [this] { clearAllRecentRecordings(); });
    m_table = new RecentRecordingsTable(this, view);
    m_table->setObjectName(QStringLiteral("recentRecordingsTableView"));
    m_table->setColumnCount(1);
    m_table->horizontalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setShowGrid(false);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Movies are dragged out as copies; nothing is dropped in.
    m_table->setDragEnabled(true);
    m_table->setDragDropMode(QAbstractItemView::DragOnly);
    m_table->setDefaultDropAction(Qt::CopyAction);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, m_table,
                     [this](int) { populateRowsInSight(); });
    QObject::connect(m_table, &QWidget::customContextMenuRequested, view, [this](const QPoint &at) {
        menuWillOpenForRow(m_table->rowAt(at.y()));
        for (QAction *item : m_menu->actions())
            validateMenuItem(item);
        m_menu->popup(m_table->viewport()->mapToGlobal(at));
    });
    m_singleLabel = new QLabel(view);
    m_singleLabel->setObjectName(QStringLiteral("noRecentRecordingsFoundLabel"));
    m_singleLabel->setAlignment(Qt::AlignCenter);
    m_singleLabel->setAttribute(Qt::WA_TranslucentBackground);
    setView(view);
    buildContextualMenu();
}

void RecentRecordingsController::buildContextualMenu()
{
    m_menu = new QMenu(view());
    m_menu->setObjectName(QStringLiteral("contextualMenu"));
    const auto add = [this](const char *title, int tag, void (RecentRecordingsController::*action)()) {
        QAction *item = m_menu->addAction(recentListTr(title));
        MenuChecker::setTagOfItem(item, tag);
        QObject::connect(item, &QAction::triggered, m_menu, [this, action] { (this->*action)(); });
    };
    add("Open Recording", kTagOpen, &RecentRecordingsController::openRecentRecordings);
    add("Show in File Manager", kTagReveal, &RecentRecordingsController::showRecentRecordingInFinder);
    add("Use as New Preset", kTagUseAsPreset, &RecentRecordingsController::useRecentRecordingAsPreset);
    add("New Recording with This Preset", kTagNewRecording,
        &RecentRecordingsController::newRecordingWithRecentRecording);
    add("Locate Recording File...", kTagLocate, &RecentRecordingsController::findRecentRecordingFile);
    add("Encode Again", kTagReEncode, &RecentRecordingsController::reEncodeRecentRecording);
}

void RecentRecordingsController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    const std::shared_ptr<RecentRecordingsManager> manager = RecentRecordingsManager::sharedManager();
    const std::weak_ptr<bool> alive = m_alive;
    const auto announce = [this, alive](const plat::KeyValueChange &) {
        Serializer::dispatchSyncOnMainIfRequired([this, alive] {
            if (const auto live = alive.lock(); live && *live) {
                reloadData();
                announceDerivedProperties();
            }
        });
    };
    // The end of a load changes the label; the rows only when the list
    // itself changed since the last reload (the merge has reloaded them).
    const auto loadingChanged = [this, alive](const plat::KeyValueChange &) {
        Serializer::dispatchSyncOnMainIfRequired([this, alive] {
            if (const auto live = alive.lock(); live && *live) {
                if (RecentRecordingsManager::sharedManager()->recentRecordings() != m_content)
                    reloadData();
                announceDerivedProperties();
            }
        });
    };
    m_loadedTokens.push_back(
        manager->observe(RecentRecordingsManager::kRecentRecordingsKey, plat::ObservingOptions(), announce));
    m_loadedTokens.push_back(
        manager->observe(RecentRecordingsManager::kIsLoadingRecordingsKey, plat::ObservingOptions(), loadingChanged));
    reloadData();
    announceDerivedProperties();
}

void RecentRecordingsController::viewWillAppear()
{
    BaseViewController::viewWillAppear();
    const std::weak_ptr<bool> alive = m_alive;
    m_appearedTokens.push_back(RecentRecordingsManager::sharedManager()->observe(
        RecentRecordingsManager::kRecentRecordingsKey, plat::ObservingOptions(),
        [this, alive](const plat::KeyValueChange &) {
            Serializer::asyncOnMain([this, alive] {
                if (const auto live = alive.lock(); live && *live)
                    updateClipViewHeight();
            });
        }));
    Serializer::asyncOnMain([this, alive] {
        if (const auto live = alive.lock(); live && *live) {
            reloadData();
            m_table->viewport()->update();
        }
    });
}

void RecentRecordingsController::viewDidDisappear()
{
    for (auto &token : m_appearedTokens)
        token.cancel();
    m_appearedTokens.clear();
    BaseViewController::viewDidDisappear();
}

// --- Derived ---------------------------------------------------------------------------------------------------

bool RecentRecordingsController::shouldShowSingleLabel() const
{
    return m_content.empty() && RecentRecordingsManager::sharedManager()->isLoadingRecordings();
}

QString RecentRecordingsController::singleLabelText() const
{
    return RecentRecordingsManager::sharedManager()->isLoadingRecordings() ? recentListTr("Loading recordings...")
                                                                           : recentListTr("No recent recordings");
}

void RecentRecordingsController::announceDerivedProperties()
{
    if (!m_singleLabel)
        return;
    m_singleLabel->setText(singleLabelText());
    m_singleLabel->setVisible(shouldShowSingleLabel());
}

// --- Layout -------------------------------------------------------------------------------------------------------

void RecentRecordingsController::setupConstraints()
{
    QWidget *root = view();
    if (root->layout())
        return;
    auto *grid = new QGridLayout(root);
    grid->setContentsMargins(0, kRecentListSpacing, 0, 0);
    grid->setHorizontalSpacing(kRecentListSpacing);
    grid->setVerticalSpacing(kRecentListSpacing);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(kRecentListSpacing, 0, kRecentListSpacing, 0);
    top->setSpacing(kRecentListSpacing);
    top->addWidget(m_heading, 0, Qt::AlignBaseline);
    top->addStretch(1);
    top->addWidget(m_clearMissing, 0, Qt::AlignBaseline);
    top->addWidget(m_clearAll, 0, Qt::AlignBaseline);
    grid->addLayout(top, 0, 0);
    grid->addWidget(m_table, 1, 0);
    // The single label lies over the middle of the list.
    grid->addWidget(m_singleLabel, 1, 0, Qt::AlignCenter);
    m_singleLabel->raise();
}

void RecentRecordingsController::updateViewConstraints()
{
    if (!haveSetConstraints() && view()) {
        setupConstraints();
        setHaveSetConstraints(true);
    }
    updateClipViewHeight();
    BaseViewController::updateViewConstraints();
}

void RecentRecordingsController::updateClipViewHeight()
{
    if (!m_table)
        return;
    const int rows = std::clamp(m_table->rowCount(), 1, kMaximumVisibleRows);
    m_clipViewHeight = rows * m_table->verticalHeader()->defaultSectionSize();
    m_table->setFixedHeight(m_clipViewHeight + 2 * m_table->frameWidth());
}

// --- Rows ----------------------------------------------------------------------------------------------------------

void RecentRecordingsController::reloadData()
{
    if (!m_table)
        return;
    m_content = RecentRecordingsManager::sharedManager()->recentRecordings();
    m_table->setRowCount(int(m_content.size()));
    updateClipViewHeight();
    populateRowsInSight(true);
}

void RecentRecordingsController::populateRowsInSight(bool refreshKept)
{
    if (!m_table)
        return;
    // Rows get their views when they come near the visible part, as the
    // rows of a long list should: building hundreds of row views at once
    // would hold the main thread for a second or more while a list loads.
    // The rows on screen get theirs at once; those just out of sight in a
    // later turn of the main loop, so that no one turn builds both.
    // The clip view shows at most kMaximumVisibleRows rows from the first
    // one in sight (its height may not be laid out yet).
    const int count = m_table->rowCount();
    const int first = std::max(0, m_table->rowAt(0));
    const int last = std::min(count, first + kMaximumVisibleRows) - 1;
    const int nearFirst = std::max(0, first - kMaximumVisibleRows);
    const int nearLast = std::min(count - 1, last + kMaximumVisibleRows);
    bool nearRowsLeft = false;
    // Views exist only in the rows last populated; nothing beyond them and
    // the rows near sight needs looking at.
    const int from = m_rowsWithViewsFirst < 0 ? nearFirst : std::min(nearFirst, m_rowsWithViewsFirst);
    const int to = std::min(count - 1, std::max(nearLast, m_rowsWithViewsLast));
    for (int row = from; row <= to; ++row) {
        auto *cell = dynamic_cast<RecentRecordingsTableCellView *>(m_table->cellWidget(row, 0));
        if (row < nearFirst || row > nearLast) {
            if (cell)
                m_table->removeCellWidget(row, 0);
            continue;
        }
        const bool encodingRow = identifierForRow(row) == QLatin1String("encodingRecording");
        const bool kept = cell && cell->recentRecording() == m_content[std::size_t(row)]
                          && (dynamic_cast<RecentRecordingsEncodingTableCellView *>(cell) != nullptr) == encodingRow;
        if (!kept && (row < first || row > last) && !m_buildNearRows) {
            if (cell)
                m_table->removeCellWidget(row, 0); // never a view of another recording
            nearRowsLeft = true;
        } else if (!kept) {
            m_table->setCellWidget(row, 0, viewForRow(row));
        } else if (refreshKept) {
            cell->setObjectValue(m_content[std::size_t(row)]);
        }
    }
    m_rowsWithViewsFirst = count > 0 ? nearFirst : -1;
    m_rowsWithViewsLast = count > 0 ? nearLast : -1;
    if (nearRowsLeft && !m_nearRowsQueued) {
        m_nearRowsQueued = true;
        const std::weak_ptr<bool> alive = m_alive;
        Serializer::asyncOnMain([this, alive] {
            const auto live = alive.lock();
            if (!live || !*live)
                return;
            m_nearRowsQueued = false;
            m_buildNearRows = true;
            populateRowsInSight();
            m_buildNearRows = false;
        });
    }
}

QString RecentRecordingsController::identifierForRow(int row) const
{
    if (row >= 0 && row < int(m_content.size()) && m_content[std::size_t(row)]->isEncoding())
        return QStringLiteral("encodingRecording");
    return QStringLiteral("recentRecording");
}

RecentRecordingsTableCellView *RecentRecordingsController::viewForRow(int row)
{
    RecentRecordingsTableCellView *cell = nullptr;
    if (identifierForRow(row) == QLatin1String("encodingRecording"))
        cell = new RecentRecordingsEncodingTableCellView;
    else
        cell = new RecentRecordingsNormalTableCellView;
    cell->setOwner(this);
    cell->setObjectValue(row >= 0 && row < int(m_content.size()) ? m_content[std::size_t(row)] : nullptr);
    return cell;
}

QMimeData *RecentRecordingsController::writeRowsToPasteboard(const std::vector<int> &rows) const
{
    if (rows.empty())
        return nullptr;
    const RecentRecordingPtr recording = RecentRecordingsManager::sharedManager()->objectAtIndexedSubscript(
        rows.front());
    if (!recording)
        return nullptr;
    recording->updateMovieFilePath();
    if (!recording->canBeUsed() || recording->isEncoding())
        return nullptr;
    auto *data = new QMimeData;
    data->setUrls({recording->movieFile()->URL()});
    return data;
}

// --- Contextual menu ------------------------------------------------------------------------------------------------

void RecentRecordingsController::showRecentRecordingsContextualMenu(QWidget *sender)
{
    int row = -1;
    if (sender && m_table) {
        const QPoint inTable = sender->mapTo(m_table->viewport(), sender->rect().center());
        row = m_table->rowAt(inTable.y());
    }
    menuWillOpenForRow(row);
    for (QAction *item : m_menu->actions())
        validateMenuItem(item);
    m_menu->popup(sender ? sender->mapToGlobal(sender->rect().bottomLeft()) : QCursor::pos());
}

void RecentRecordingsController::menuWillOpenForRow(int row)
{
    m_clicked = row < 0 ? nullptr : RecentRecordingsManager::sharedManager()->objectAtIndexedSubscript(row);
    if (m_clicked)
        m_clicked->updateMovieFilePath();
    for (QAction *item : m_menu->actions())
        if (MenuChecker::tagOfItem(item) == kTagShare) {
            m_menu->removeAction(item);
            item->deleteLater();
        }
    if (!m_clicked || !m_clicked->canBeUsed())
        return;
    const auto services = sharingServicesForRecentRecording();
    if (services.empty())
        return;
    QAction *separator = m_menu->addSeparator();
    MenuChecker::setTagOfItem(separator, kTagShare);
    addServices(services, m_menu, this);
}

bool RecentRecordingsController::validateMenuItem(QAction *item) const
{
    if (!item)
        return false;
    bool enabled = false;
    if (m_clicked) {
        switch (MenuChecker::tagOfItem(item)) {
        case kTagOpen:
        case kTagReveal:
        case kTagReEncode:
        case kTagShare: enabled = m_clicked->canBeUsed(); break;
        case kTagUseAsPreset:
        case kTagNewRecording: enabled = m_clicked->preset() != nullptr; break;
        case kTagLocate: enabled = true; break;
        default: enabled = false; break;
        }
    }
    if (!item->isSeparator())
        item->setEnabled(enabled);
    return enabled;
}

// --- Actions --------------------------------------------------------------------------------------------------------

void RecentRecordingsController::clearMissingRecentRecordings()
{
    RecentRecordingsManager::sharedManager()->clearMissingRecentRecordings();
}

void RecentRecordingsController::clearAllRecentRecordings()
{
    RecentRecordingsManager::sharedManager()->clearAllRecentRecordings();
}

void RecentRecordingsController::openRecentRecordings()
{
    if (m_clicked && m_clicked->canBeUsed())
        plat::Opener::shared()->openFile(m_clicked->movieFile()->path());
}

void RecentRecordingsController::showRecentRecordingInFinder()
{
    if (m_clicked && m_clicked->canBeUsed())
        plat::Opener::shared()->revealInFileManager({m_clicked->movieFile()->path()});
}

void RecentRecordingsController::useRecentRecordingAsPreset()
{
    const std::shared_ptr<Preset> source = m_clicked ? m_clicked->preset() : nullptr;
    if (!source)
        return;
    const std::shared_ptr<Preset> copy = source->copy();
    copy->setName(m_clicked->name());
    PresetManager &presets = PresetManager::sharedManager();
    presets.addPreset(copy);
    presets.setSelectedPreset(copy);
    if (VortiqMainWindowController *main = KelvaneApp::mainWindowController())
        main->switchToMode(1);
    dismiss();
}

void RecentRecordingsController::newRecordingWithRecentRecording()
{
    const std::shared_ptr<Preset> preset = m_clicked ? m_clicked->preset() : nullptr;
    if (!preset)
        return;
    if (AppDelegate *delegate = KelvaneApp::kelvaneAppDelegate())
        delegate->startRecordingWithPreset(preset);
}

void RecentRecordingsController::reEncodeRecentRecording()
{
    if (!m_clicked)
        return;
    RecentRecordingsManager::encodeRecentRecordingAndCreateNewRR(m_clicked,
                                                                 [](bool success, const plat::ErrorPtr &error) {
                                                                     if (!success)
                                                                         Project::presentError(error);
                                                                 });
}

void RecentRecordingsController::findRecentRecordingFile()
{
    const RecentRecordingPtr recording = m_clicked;
    if (!recording)
        return;
    OpenPanelRequest request;
    request.title = recentListTr("Find recording file");
    request.prompt = recentListTr("Select");
    request.allowedFileTypes = {QStringLiteral("mp4"), QStringLiteral("mov")};
    if (recording->canBeUsed()) {
        request.startPath = recording->movieFile()->path();
    } else if (const auto preset = recording->preset()) {
        if (const auto folder = preset->outputFileDestination())
            request.startPath = folder->path();
    }
    const std::optional<QString> chosen = recentListRunOpenPanel(request);
    if (!chosen)
        return;
    plat::ErrorPtr error;
    const std::shared_ptr<BookmarkablePath> path = BookmarkablePath::bookmarkablePathFromString(*chosen, &error);
    if (!path || !path->isValid()) {
        if (!error)
            ErrorDomain::setError(&error, "The file %@ cannot be used.", *chosen);
        RecentRecording::runAlert(error->localizedDescription(), QString(), {recentListTr("OK")});
        return;
    }
    recording->updateMovieFile(path);
}

void RecentRecordingsController::shareRecentRecording(QAction *sender)
{
    if (!sender || !m_clicked || !m_clicked->canBeUsed())
        return;
    const auto service = sender->data().value<std::shared_ptr<void>>();
    if (!service)
        return;
    const RecentRecordingsSharing sharing = RecentRecordingsSharing::installed();
    const QUrl movie = m_clicked->movieFile()->URL();
    dismiss();
    if (sharing.share)
        sharing.share(movie, service);
    else
        SharingManager::sharedManager()->shareRecordingAtURL(movie,
                                                             std::static_pointer_cast<plat::SharingService>(service));
}

void RecentRecordingsController::dismiss()
{
    if (presentingViewController())
        dismissController();
    else if (view() && view()->window() != view() && (view()->window()->windowFlags() & Qt::Popup))
        view()->window()->close();
}
