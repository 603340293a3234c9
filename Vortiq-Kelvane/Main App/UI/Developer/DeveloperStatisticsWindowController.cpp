#include "UI/Developer/DeveloperStatisticsWindowController.h"

#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingSceneAndProject.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/QLXAlert.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegmentNotification.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Track View/Top Level/ScrollToSelectionManager.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Colour Correction/ColourCorrection.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"

#include "Platform/Foundation/PropertyTable.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

QString devText(const char *text) { return QCoreApplication::translate("DeveloperStatisticsWindowController", text); }

} // namespace

// Reloads the list when the followed project's segments change.
class DeveloperStatisticsProjectObserver : public GroupSegmentNotification
{
public:
    explicit DeveloperStatisticsProjectObserver(std::weak_ptr<DeveloperStatisticsWindowController> owner)
        : m_owner(std::move(owner))
    {}
    void mediaGroupSegmentsAdded(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                 const RedrawReasonPtr &) override
    {
        reload();
    }
    void mediaGroupSegmentsRemoved(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                   const RedrawReasonPtr &) override
    {
        reload();
    }
    void mediaGroupSegmentZOrderModified(const SegmentList &, const std::shared_ptr<GroupSegment> &,
                                         const RedrawReasonPtr &) override
    {
        reload();
    }

private:
    void reload()
    {
        if (const auto owner = m_owner.lock())
            owner->reloadList();
    }
    std::weak_ptr<DeveloperStatisticsWindowController> m_owner;
};

const QString DeveloperStatisticsWindowController::kShowingDefaultsKey = QStringLiteral("showing");
const QString DeveloperStatisticsWindowController::kWindowIdentifier = QStringLiteral("devStats");

const QStringList &DeveloperStatisticsWindowController::summaryKeys()
{
    static const QStringList keys = {
        QStringLiteral("projectLocation"),         QStringLiteral("colorCorrectionState"),
        QStringLiteral("avfColorCorrectionState"), QStringLiteral("cameraSummary"),
        QStringLiteral("sceneGeometrySummary"),    QStringLiteral("windowGeometrySummary"),
        QStringLiteral("cropGeometrySummary"),     QStringLiteral("encoderGeometrySummary"),
        QStringLiteral("captureSummary"),
    };
    return keys;
}

std::shared_ptr<DeveloperStatisticsWindowController> DeveloperStatisticsWindowController::create(
    RecordingControllerSource source)
{
    auto controller = std::make_shared<DeveloperStatisticsWindowController>(ConstructionKey(), std::move(source));
    controller->loadWindow();
    // The selected preset, now and after every change.
    const std::weak_ptr<DeveloperStatisticsWindowController> weak = controller;
    controller->m_selectedPresetToken = PresetManager::sharedManager().observe(
        QStringLiteral("selectedPreset"), plat::ObservingOption::New, [weak](const plat::KeyValueChange &) {
            Serializer::asyncOnMain([weak] {
                if (const auto live = weak.lock())
                    live->setPreset(PresetManager::sharedManager().selectedPreset());
            });
        });
    controller->setPreset(PresetManager::sharedManager().selectedPreset());
    ObjectDeallocationManager::trackObject(controller);
    return controller;
}

DeveloperStatisticsWindowController::DeveloperStatisticsWindowController(ConstructionKey,
                                                                         RecordingControllerSource source)
    : m_source(source ? std::move(source) : RecordingControllerSource([]() -> std::shared_ptr<RecordingController> {
        return RecordingController::hasSharedController() ? RecordingController::sharedController() : nullptr;
    }))
    , m_alive(std::make_shared<bool>(true))
{
    plat::UserDefaults::standardUserDefaults().registerDefaults({{kShowingDefaultsKey, false}});
    m_alertRunner = [](const QString &title, const QString &first, const QString &second, const QString &message) {
        return QLXAlert::alertWithTwoButtons(title, first, second, "%@", message)->runModal();
    };
}

DeveloperStatisticsWindowController::~DeveloperStatisticsWindowController()
{
    *m_alive = false;
    m_selectedPresetToken.cancel();
    setPreset(nullptr);
    delete m_timer.data();
    delete m_window.data();
}

const plat::PropertyTable *DeveloperStatisticsWindowController::propertyTable() const
{
    using Self = DeveloperStatisticsWindowController;
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add<Self>(QStringLiteral("projectLocation"), [](const Self &c) { return QVariant(c.projectLocation()); });
        t.add<Self>(QStringLiteral("colorCorrectionState"),
                    [](const Self &c) { return QVariant(c.colorCorrectionState()); });
        t.add<Self>(QStringLiteral("avfColorCorrectionState"),
                    [](const Self &c) { return QVariant(c.avfColorCorrectionState()); });
        t.add<Self>(QStringLiteral("cameraSummary"), [](const Self &c) { return QVariant(c.cameraSummary()); });
        t.add<Self>(QStringLiteral("sceneGeometrySummary"),
                    [](const Self &c) { return QVariant(c.sceneGeometrySummary()); });
        t.add<Self>(QStringLiteral("windowGeometrySummary"),
                    [](const Self &c) { return QVariant(c.windowGeometrySummary()); });
        t.add<Self>(QStringLiteral("cropGeometrySummary"),
                    [](const Self &c) { return QVariant(c.cropGeometrySummary()); });
        t.add<Self>(QStringLiteral("encoderGeometrySummary"),
                    [](const Self &c) { return QVariant(c.encoderGeometrySummary()); });
        t.add<Self>(QStringLiteral("captureSummary"), [](const Self &c) { return QVariant(c.captureSummary()); });
        t.add<Self>(QStringLiteral("project"),
                    [](const Self &c) { return QVariant(c.project() ? c.project()->readableUID() : QString()); });
        t.add<Self>(QStringLiteral("sortedSegments"),
                    [](const Self &c) { return QVariant(qulonglong(c.sortedSegments().size())); });
        return t;
    }();
    return &table;
}

// --- The window ------------------------------------------------------------------------------

void DeveloperStatisticsWindowController::loadWindow()
{
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(kWindowIdentifier);
    auto *column = new QVBoxLayout(m_window);
    auto *form = new QFormLayout;
    const struct
    {
        const char *key;
        const char *title;
    } rows[] = {
        {"projectLocation", "Preset:"},
        {"colorCorrectionState", "Colour correction:"},
        {"avfColorCorrectionState", "Correction targets:"},
        {"cameraSummary", "Camera:"},
        {"sceneGeometrySummary", "Scene geometry:"},
        {"windowGeometrySummary", "Window geometry:"},
        {"cropGeometrySummary", "Crop geometry:"},
        {"encoderGeometrySummary", "Encoder geometry:"},
        {"captureSummary", "Capture:"},
    };
    for (const auto &row : rows) {
        auto *label = new QLabel;
        label->setObjectName(QString::fromLatin1(row.key));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        form->addRow(devText(row.title), label);
        m_labels.emplace_back(QString::fromLatin1(row.key), label);
    }
    column->addLayout(form);
    m_table = new QTableWidget(0, 4);
    m_table->setObjectName(QStringLiteral("segmentTableView"));
    m_table->setHorizontalHeaderLabels({devText("Segment"), devText("Kind"), devText("Time range"), devText("Name")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(m_table, 1);
    auto *buttons = new QHBoxLayout;
    auto *find = new QPushButton(devText("Find Segment"));
    auto *remove = new QPushButton(devText("Delete…"));
    auto *keypresses = new QPushButton(devText("Delete Key Presses"));
    buttons->addWidget(find);
    buttons->addWidget(remove);
    buttons->addWidget(keypresses);
    buttons->addStretch(1);
    column->addLayout(buttons);
    const std::weak_ptr<bool> alive = m_alive;
    QObject::connect(find, &QPushButton::clicked, find, [this, alive] {
        if (const auto live = alive.lock(); live && *live)
            findSegment();
    });
    QObject::connect(remove, &QPushButton::clicked, remove, [this, alive] {
        if (const auto live = alive.lock(); live && *live)
            deleteSelected();
    });
    QObject::connect(keypresses, &QPushButton::clicked, keypresses, [this, alive] {
        if (const auto live = alive.lock(); live && *live)
            deleteKeypressSegments();
    });
    m_window->resize(720, 640);
    // windowDidLoad: the refresh every second.
    if (!m_timer) {
        m_timer = new QTimer;
        m_timer->setInterval(kRefreshIntervalMs);
        QObject::connect(m_timer.data(), &QTimer::timeout, m_timer.data(), [this, alive] {
            if (const auto live = alive.lock(); live && *live)
                updateUI();
        });
        m_timer->start();
    }
}

QWidget *DeveloperStatisticsWindowController::window() { return m_window.data(); }

void DeveloperStatisticsWindowController::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// --- The followed preset ----------------------------------------------------------------------

void DeveloperStatisticsWindowController::setPreset(const std::shared_ptr<Preset> &preset)
{
    if (m_observedProject && m_projectObserver)
        m_observedProject->removeMediaGroupObserver(m_projectObserver);
    m_observedProject.reset();
    willChange(QStringLiteral("project"));
    m_preset = preset;
    if (const std::shared_ptr<Project> followed = project()) {
        if (!m_projectObserver)
            m_projectObserver = std::make_shared<DeveloperStatisticsProjectObserver>(weak_from_this());
        followed->addMediaGroupObserver(m_projectObserver);
        m_observedProject = followed;
    }
    didChange(QStringLiteral("project"));
}

std::shared_ptr<Project> DeveloperStatisticsWindowController::project() const
{
    return m_preset ? m_preset->project() : nullptr;
}

std::shared_ptr<OSGProjectScene> DeveloperStatisticsWindowController::liveScene() const
{
    const std::shared_ptr<RecordingController> controller = m_source ? m_source() : nullptr;
    const std::shared_ptr<RecordingSceneAndProject> live = controller ? controller->recordingSceneAndProject()
                                                                      : nullptr;
    return live ? live->scene() : nullptr;
}

QString DeveloperStatisticsWindowController::projectLocation() const { return m_preset ? m_preset->name() : QString(); }

QString DeveloperStatisticsWindowController::colorCorrectionState() const
{
    const std::shared_ptr<Project> followed = project();
    const std::shared_ptr<UserInterfaceState> state = followed ? followed->uiState() : nullptr;
    return state && state->useColourCorrection() ? devText("Enabled") : devText("Disabled");
}

QString DeveloperStatisticsWindowController::avfColorCorrectionState() const
{
    QStringList targets = ColourCorrection::currentCorrectionTargets().values();
    targets.sort();
    return targets.join(QLatin1Char(','));
}

QString DeveloperStatisticsWindowController::cameraSummary() const
{
    const std::shared_ptr<OSGProjectScene> scene = liveScene();
    return scene ? scene->mainCameraSummary() : QString();
}

QString DeveloperStatisticsWindowController::sceneGeometrySummary() const
{
    const std::shared_ptr<OSGProjectScene> scene = liveScene();
    return scene ? scene->sceneGeometrySummary() : QString();
}

QString DeveloperStatisticsWindowController::windowGeometrySummary() const
{
    const std::shared_ptr<OSGProjectScene> scene = liveScene();
    return scene ? scene->windowGeometrySummary() : QString();
}

QString DeveloperStatisticsWindowController::cropGeometrySummary() const
{
    const std::shared_ptr<OSGProjectScene> scene = liveScene();
    return scene ? scene->cropGeometrySummary() : QString();
}

QString DeveloperStatisticsWindowController::encoderGeometrySummary() const
{
    const std::shared_ptr<OSGProjectScene> scene = liveScene();
    return scene ? scene->encoderGeometrySummary() : QString();
}

QString DeveloperStatisticsWindowController::captureSummary() const
{
    const std::shared_ptr<RecordingController> controller = m_source ? m_source() : nullptr;
    return controller ? controller->captureSummary() : QString();
}

std::vector<std::shared_ptr<BasicSegment>> DeveloperStatisticsWindowController::sortedSegments() const
{
    const std::shared_ptr<Project> followed = project();
    return followed ? GroupSegment::sortSegmentsBySnappedZOrder(followed->segments())
                    : std::vector<std::shared_ptr<BasicSegment>>();
}

QString DeveloperStatisticsWindowController::labelTextForKey(const QString &key) const
{
    for (const auto &[name, label] : m_labels)
        if (name == key && label)
            return label->text();
    return QString();
}

// --- Refresh ------------------------------------------------------------------------------------

void DeveloperStatisticsWindowController::updateUI()
{
    const std::shared_ptr<Project> followed = project();
    if (m_window)
        m_window->setWindowTitle(
            devText("Properties for Preset at %1, Group: %2")
                .arg(m_preset ? m_preset->name() : QString(), followed ? followed->readableUID() : QString()));
    reloadList();
    for (const QString &key : summaryKeys()) {
        willChange(key);
        for (const auto &[name, label] : m_labels)
            if (name == key && label)
                label->setText(valueForKey(key).toString());
        didChange(key);
    }
}

void DeveloperStatisticsWindowController::reloadList()
{
    const std::weak_ptr<DeveloperStatisticsWindowController> weak = weak_from_this();
    Serializer::asyncOnMain([weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        const std::vector<std::shared_ptr<BasicSegment>> remembered = self->selectedSegments();
        self->willChange(QStringLiteral("sortedSegments"));
        self->fillTable();
        self->didChange(QStringLiteral("sortedSegments"));
        if (!self->m_table)
            return;
        // The same segments stay selected.
        self->m_table->clearSelection();
        for (size_t row = 0; row < self->m_shownSegments.size(); ++row)
            if (std::find(remembered.begin(), remembered.end(), self->m_shownSegments[row]) != remembered.end())
                self->m_table->selectionModel()->select(self->m_table->model()->index(int(row), 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    });
}

void DeveloperStatisticsWindowController::fillTable()
{
    m_shownSegments = sortedSegments();
    if (!m_table)
        return;
    const QSignalBlocker quiet(m_table);
    m_table->setRowCount(int(m_shownSegments.size()));
    for (size_t row = 0; row < m_shownSegments.size(); ++row) {
        const std::shared_ptr<BasicSegment> &segment = m_shownSegments[row];
        const QStringList cells = {segment->readableUID(), segment->description(),
                                   StringCMTimeAdditions::niceStringForCMTimeRange(segment->targetTimeRange()),
                                   segment->name()};
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(int(row), column, new QTableWidgetItem(cells[column]));
    }
}

std::vector<std::shared_ptr<BasicSegment>> DeveloperStatisticsWindowController::selectedSegments() const
{
    std::vector<std::shared_ptr<BasicSegment>> segments;
    if (!m_table)
        return segments;
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    // A row past the list (segments gone since the last reload) has none.
    for (int row : rows)
        if (row >= 0 && size_t(row) < m_shownSegments.size())
            segments.push_back(m_shownSegments[size_t(row)]);
    return segments;
}

// --- Commands -----------------------------------------------------------------------------------

void DeveloperStatisticsWindowController::findSegment()
{
    const std::vector<std::shared_ptr<BasicSegment>> selected = selectedSegments();
    if (!selected.empty())
        selectSegment(selected.front());
}

void DeveloperStatisticsWindowController::selectSegment(const std::shared_ptr<BasicSegment> &segment)
{
    const std::shared_ptr<Project> followed = project();
    if (!segment || !followed)
        return;
    followed->unselectAllSegments();
    // The timeline scrolls to it as to any segment an edit selected.
    const std::shared_ptr<UserInterfaceState> state = followed->uiState();
    const std::shared_ptr<ScrollToSelectionManager> scrolling = state ? state->scrollingManager() : nullptr;
    if (scrolling)
        scrolling->addSegmentsToThoseConsideredAsScrollDestinations({segment});
    segment->setSelected(true);
    if (scrolling)
        scrolling->selectionStateChangedFor({segment});
}

void DeveloperStatisticsWindowController::deleteSelected()
{
    const std::vector<std::shared_ptr<BasicSegment>> chosen = selectedSegments();
    QStringList descriptions;
    for (const std::shared_ptr<BasicSegment> &segment : chosen)
        descriptions << QStringLiteral("%1/%2").arg(
            segment->readableUID(), StringCMTimeAdditions::niceStringForCMTimeRange(segment->targetTimeRange()));
    const QString message = devText("Are you sure you want to delete these segments? There's no undo!")
                            + QStringLiteral("\r\n\r\n") + descriptions.join(QLatin1Char(','));
    if (m_alertRunner(devText("Delete?"), devText("OK"), devText("Cancel"), message) != 1000)
        return;
    const std::shared_ptr<Project> followed = project();
    if (!followed || chosen.empty())
        return;
    followed->removeSegmentsWithBlock([&chosen](const GroupSegment::SegmentPtr &segment) {
        const bool match = std::find(chosen.begin(), chosen.end(), segment) != chosen.end();
        if (match)
            QLXLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync, "- Match - will remove: %@",
                         segment->readableUID());
        return match;
    });
    reloadList();
}

void DeveloperStatisticsWindowController::deleteKeypressSegments()
{
    const std::shared_ptr<Project> followed = project();
    if (!followed)
        return;
    followed->removeSegmentsWithBlock([](const GroupSegment::SegmentPtr &segment) {
        return dynamic_cast<const KeypressSegment *>(segment.get()) != nullptr;
    });
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(kRedrawAll));
    reloadList();
}
