#include "Preferences/LoggingPreferencesTabController.h"

#include "QLXShared/Source/Logging/Defaults/QLXDefaults.h"
#include "QLXShared/Source/Logging/Defaults/QLXDefaultsFactory.h"
#include "QLXShared/Source/Logging/Logging.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/LoggingKeys.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/AppKit/AutoLayoutAdditions.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTableWidget>

const QString LoggingPreferencesTabController::kDescriptionColumn = QStringLiteral("Description");

namespace {

constexpr int kSwitchColumn = 0;
constexpr int kDescriptionColumnIndex = 1;
const char *const kRowProperty = "loggingRow";

// The preference levels 0-4 of the logging system.
constexpr int kLowestLevel = 0;
constexpr int kHighestLevel = 4;

QString areaKey(quint64 constant)
{
    const std::shared_ptr<Logging> logger = Logging::defaultLogger();
    return logger ? logger->defaultsKeyForLoggingInteger(constant) : QString();
}

} // namespace

LoggingPreferencesTabController::LoggingPreferencesTabController(std::shared_ptr<QLXDefaults> store)
    : m_store(std::move(store))
{}

LoggingPreferencesTabController::~LoggingPreferencesTabController() = default;

QString LoggingPreferencesTabController::sceneClassName() const
{
    return QStringLiteral("LoggingPreferencesTabController");
}

std::shared_ptr<QLXDefaults> LoggingPreferencesTabController::store() const
{
    return m_store ? m_store : QLXDefaultsFactory::shared();
}

QVariantMap LoggingPreferencesTabController::makePair(const QString &label, quint64 constant)
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("constant"), QVariant::fromValue<qulonglong>(constant)},
            {QStringLiteral("key"), areaKey(constant)}};
}

bool LoggingPreferencesTabController::isGroupRow(const QVariant &row) { return row.typeId() == QMetaType::QString; }

QVariantList LoggingPreferencesTabController::tableContent()
{
    return {
        QStringLiteral("Debugging"),
        makePair(QStringLiteral("Debug"), kLoggingDebug),
        makePair(QStringLiteral("Audio"), kLoggingAudio),
        makePair(QStringLiteral("Audio Changed"), kLoggingAudioChanged),
        makePair(QStringLiteral("Deallocation"), kLoggingDeallocDebugging),
        makePair(QStringLiteral("Redraw Queue Dispatch"), kLoggingRedrawQueueDispatch),
        makePair(QStringLiteral("Redraw Optimization"), kLoggingRedrawOptimization),
        makePair(QStringLiteral("Property Animation"), kLoggingPropertyAnimation),
        makePair(QStringLiteral("Property Observation"), kLoggingPropertiesObservation),
        makePair(QStringLiteral("Undo Manager"), kLoggingQLXUndo),
        makePair(QStringLiteral("Statistics Collection"), kLoggingStatisticsCollection),
        makePair(QStringLiteral("Vortiq Audio Capture"), kLoggingVortiqAudioCapture),
        makePair(QStringLiteral("Camera PIP State"), kLoggingCameraPIP),
        QStringLiteral("Recording / AVF"),
        makePair(QStringLiteral("QLX AVFoundation"), kLoggingQLXAVFoundation),
        makePair(QStringLiteral("AVF Output Player"), kLoggingAVFOutputPlayer),
        makePair(QStringLiteral("AVF Audio"), kLoggingAVFAudio),
        makePair(QStringLiteral("AVF Conversion"), kLoggingAVFConversion),
        makePair(QStringLiteral("Recording Timer"), kLoggingRecordingTimer),
        QStringLiteral("Rendering"),
        makePair(QStringLiteral("Asset Rendering"), kLoggingAssetRenderer),
        makePair(QStringLiteral("Asset Resolution"), kLoggingAssetResolution),
        makePair(QStringLiteral("Capture"), kLoggingCapture),
        makePair(QStringLiteral("SuperQueue"), kLoggingSuperQueue),
        makePair(QStringLiteral("SuperQueue Series"), kLoggingSuperQueueSeries),
        makePair(QStringLiteral("Preset Synchronization"), kLoggingPresetSync),
        QStringLiteral("User Interface"),
        makePair(QStringLiteral("UI State"), kLoggingUIState),
        makePair(QStringLiteral("Track Snapping"), kLoggingTrackSnapping),
        makePair(QStringLiteral("Track Snapping Left/Right choice"), kLoggingTrackSnappingLeftRightChoice),
        makePair(QStringLiteral("ZOrder Snapping"), kLoggingZOrderSnapping),
        makePair(QStringLiteral("Track Layout"), kLoggingTrackLayout),
        makePair(QStringLiteral("Persistence"), kLoggingPersistence),
        makePair(QStringLiteral("Promotion"), kLoggingPromotion),
        makePair(QStringLiteral("Segment Modification"), kLoggingSegmentModifications),
        makePair(QStringLiteral("Scroller Ballistics"), kLoggingProjectTrackScrollerBallistics),
        makePair(QStringLiteral("Prerolling"), kLoggingPrerolling),
        QStringLiteral("Open Scene Graph"),
        makePair(QStringLiteral("OSG Synchronization"), kLoggingOSGSynchronization),
        makePair(QStringLiteral("OSG OpenGL"), kLoggingOSGOpenGL),
        makePair(QStringLiteral("OSG Rendering"), kLoggingOSGRender),
        makePair(QStringLiteral("OSG Camera"), kLoggingOSGCamera),
        makePair(QStringLiteral("OSG Color Correction"), kLoggingColourCorrection),
        makePair(QStringLiteral("Keyboard Compositing"), kLoggingKeyboardCompositing),
        makePair(QStringLiteral("Coordinates"), kLoggingCoordinates),
        QStringLiteral("Sharing"),
        makePair(QStringLiteral("Sharing / Uploading"), kLoggingSharing),
    };
}

void LoggingPreferencesTabController::loadView()
{
    auto *page = new QWidget;
    setView(page);

    m_enableLogging = new QCheckBox(QObject::tr("Enable logging"), page);
    QObject::connect(m_enableLogging.data(), &QCheckBox::toggled, page, [this](bool on) {
        const std::shared_ptr<QLXDefaults> defaults = store();
        defaults->setObject(on, kQLXLoggingEnabled);
        defaults->synchronize();
    });

    m_levelBox = new QFrame(page);
    m_levelBox->setFrameShape(QFrame::StyledPanel);
    auto *levelRow = new QHBoxLayout(m_levelBox.data());
    levelRow->addWidget(new QLabel(QObject::tr("Level:"), m_levelBox.data()));
    m_sliderLevel = new QSlider(Qt::Horizontal, m_levelBox.data());
    m_sliderLevel->setRange(kLowestLevel, kHighestLevel);
    m_sliderLevel->setPageStep(1);
    m_sliderLevel->setTickPosition(QSlider::TicksBelow);
    m_sliderLevel->setMinimumWidth(180);
    levelRow->addWidget(m_sliderLevel.data());
    m_levelText = new QLabel(m_levelBox.data());
    levelRow->addWidget(m_levelText.data());
    levelRow->addStretch();
    // One level for the application's and the libraries' lines.
    QObject::connect(m_sliderLevel.data(), &QSlider::valueChanged, page, [this](int level) {
        const std::shared_ptr<QLXDefaults> defaults = store();
        defaults->setInteger(level, kQLXApplicationLoggingLevel);
        defaults->setInteger(level, kQLXSharedLoggingLevel);
        defaults->synchronize();
        showLevel(level);
    });

    m_tableView = new QTableWidget(page);
    m_tableView->setColumnCount(2);
    m_tableView->setHorizontalHeaderLabels({QString(), QObject::tr("Logging Area")});
    m_tableView->horizontalHeaderItem(kDescriptionColumnIndex)->setData(Qt::UserRole, kDescriptionColumn);
    m_tableView->horizontalHeader()->setSectionResizeMode(kDescriptionColumnIndex, QHeaderView::Stretch);
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tableView->verticalHeader()->setMinimumSectionSize(1);
    m_tableView->verticalHeader()->setDefaultSectionSize(int(kRowHeight));
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setShowGrid(false);
    m_tableView->setMinimumHeight(300);
    reloadTable();
}

void LoggingPreferencesTabController::showLevel(int level)
{
    if (m_levelText)
        m_levelText->setText(Logging::descriptionForPreferencesLoggingLevel(level));
}

void LoggingPreferencesTabController::reloadTable()
{
    QTableWidget *table = m_tableView.data();
    const QVariantList rows = tableContent();
    const std::shared_ptr<QLXDefaults> defaults = store();
    table->clearContents();
    table->clearSpans();
    table->setRowCount(int(rows.size()));
    QFont small = table->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    for (int row = 0; row < rows.size(); ++row) {
        table->setRowHeight(row, int(kRowHeight));
        if (isGroupRow(rows[row])) {
            auto *heading = new QLabel(rows[row].toString());
            heading->setFont(small);
            table->setSpan(row, 0, 1, 2);
            table->setCellWidget(row, 0, heading);
            continue;
        }
        const QVariantMap pair = rows[row].toMap();
        auto *item = new QTableWidgetItem(pair.value(QStringLiteral("label")).toString());
        table->setItem(row, kDescriptionColumnIndex, item);
        auto *box = new QCheckBox;
        box->setProperty(kRowProperty, row);
        box->setChecked(defaults->boolForKey(pair.value(QStringLiteral("key")).toString()));
        QObject::connect(box, &QCheckBox::toggled, box, [this, row](bool on) { optionChanged(row, on); });
        table->setCellWidget(row, kSwitchColumn, box);
    }
    table->resizeColumnToContents(kSwitchColumn);
    // The table's frame never grows past its rows.
    table->setMaximumHeight(table->horizontalHeader()->sizeHint().height() + int(rows.size()) * int(kRowHeight)
                            + 2 * table->frameWidth());
}

QCheckBox *LoggingPreferencesTabController::checkboxForRow(int row) const
{
    if (!m_tableView)
        return nullptr;
    return qobject_cast<QCheckBox *>(m_tableView->cellWidget(row, kSwitchColumn));
}

void LoggingPreferencesTabController::optionChanged(int row, bool on)
{
    const QVariantList rows = tableContent();
    if (row < 0 || row >= rows.size() || isGroupRow(rows[row]))
        return;
    const QVariantMap pair = rows[row].toMap();
    const std::shared_ptr<QLXDefaults> defaults = store();
    const QString key = pair.value(QStringLiteral("key")).toString();
    if (!key.isEmpty()) {
        defaults->setObject(on, key);
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Changed to %@", pair);
    }
    defaults->synchronize();
}

void LoggingPreferencesTabController::viewWillAppear()
{
    BasePreferencesTabController::viewWillAppear();
    // Switches changed by other means since the tab was last shown.
    const std::shared_ptr<QLXDefaults> defaults = store();
    {
        const QSignalBlocker quiet(m_enableLogging.data());
        m_enableLogging->setChecked(defaults->boolForKey(kQLXLoggingEnabled));
    }
    {
        const QSignalBlocker quiet(m_sliderLevel.data());
        m_sliderLevel->setValue(int(defaults->integerForKey(kQLXApplicationLoggingLevel)));
    }
    showLevel(m_sliderLevel->value());
    reloadTable();
}

void LoggingPreferencesTabController::setupConstraints()
{
    using A = LayoutAttribute;
    using R = LayoutRelation;
    const double s = UIConstants::standardSpacing();
    const double i = UIConstants::standardInset();
    QWidget *box = m_enableLogging.data();
    QWidget *level = m_levelBox.data();
    QWidget *scroll = m_tableView.data();
    AutoLayoutAdditions::autoVerticallyLayoutViewInSuperviewWithSpacing({box, level, scroll}, s, i, i);
    AutoLayoutAdditions::autoPinViewsToSuperviewEdge({box, level, scroll}, A::Leading, i);
    AutoLayoutAdditions::autoPinViewsToSuperviewEdge({level, scroll}, A::Trailing, i);
    LayoutConstraint::activateConstraints(
        {LayoutConstraint::constraintWithItem(scroll, A::Height, R::GreaterThanOrEqual, nullptr, A::NotAnAttribute, 1.0,
                                              300),
         LayoutConstraint::constraintWithItem(box, A::Height, R::Equal, nullptr, A::NotAnAttribute, 1.0,
                                              box->sizeHint().height())});
    BasePreferencesTabController::setupConstraints();
}
