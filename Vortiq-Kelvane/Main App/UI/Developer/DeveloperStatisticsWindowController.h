#pragma once
// A diagnostic window for developers: follows the selected preset and shows,
// refreshed every second, text summaries of the live scene and of capture
// (camera, scene canvas and geometry, window and viewport, crop, encoder
// geometry, capture state, colour correction) and the segments of the
// preset's project sorted by z-order. From the list a segment can be
// selected in the live scene, selected segments deleted (after a
// confirmation; there is no undo), or every key-press segment removed.
//
// The controller is made once by the application's developer-window
// command and kept for the run; its timer and the preset observation run
// from then on, whether the window is shown or not.
//
// Observable keys, announced one after the other at each refresh:
// "projectLocation", "colorCorrectionState", "avfColorCorrectionState",
// "cameraSummary", "sceneGeometrySummary", "windowGeometrySummary",
// "cropGeometrySummary", "encoderGeometrySummary", "captureSummary"; also
// "project" (when the preset changes) and "sortedSegments" (each reload).
//
// Threads: the main thread (the timer runs on the main loop; preset changes
// and reloads hop to the main queue).
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableWidget>

#include <functional>
#include <memory>
#include <vector>

class BasicSegment;
class OSGProjectScene;
class Preset;
class Project;
class RecordingController;
class DeveloperStatisticsProjectObserver;

class VORTIQKELVANEAPP_EXPORT DeveloperStatisticsWindowController
    : public plat::Observable,
      public std::enable_shared_from_this<DeveloperStatisticsWindowController>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static const QString kShowingDefaultsKey; // "showing", registered as NO
    static const QString kWindowIdentifier; // "devStats"
    static constexpr int kRefreshIntervalMs = 1000;
    // The keys refreshed every second, in order.
    static const QStringList &summaryKeys();

    // Asks a two-button question (title, first and second button, message);
    // answers 1000 for the first button. Tests answer it.
    using AlertRunner =
        std::function<int(const QString &title, const QString &first, const QString &second, const QString &message)>;
    // The recording controller whose live scene is shown (default: the
    // shared one, when it was made).
    using RecordingControllerSource = std::function<std::shared_ptr<RecordingController>()>;

    static std::shared_ptr<DeveloperStatisticsWindowController> create(RecordingControllerSource source = {});
    DeveloperStatisticsWindowController(ConstructionKey, RecordingControllerSource source);
    ~DeveloperStatisticsWindowController() override;

    QWidget *window();
    void showWindow();
    bool shouldCascadeWindows() const { return false; }
    QTimer *timer() const { return m_timer.data(); }
    QTableWidget *segmentTableView() const { return m_table.data(); }
    void setAlertRunner(AlertRunner runner) { m_alertRunner = std::move(runner); }

    std::shared_ptr<Preset> preset() const { return m_preset; }
    void setPreset(const std::shared_ptr<Preset> &preset);
    std::shared_ptr<Project> project() const;

    QString projectLocation() const;
    QString colorCorrectionState() const;
    QString avfColorCorrectionState() const;
    QString cameraSummary() const;
    QString sceneGeometrySummary() const;
    QString windowGeometrySummary() const;
    QString cropGeometrySummary() const;
    QString encoderGeometrySummary() const;
    QString captureSummary() const;
    std::vector<std::shared_ptr<BasicSegment>> sortedSegments() const;
    // The text shown for a key (the labels' text).
    QString labelTextForKey(const QString &key) const;

    // The refresh of every second.
    void updateUI();
    // Reloads the list on the main queue, keeping the selected segments.
    void reloadList();
    // The segments of the selected rows.
    std::vector<std::shared_ptr<BasicSegment>> selectedSegments() const;
    // Selects the segment of the table's selected row in the live project.
    void findSegment();
    void selectSegment(const std::shared_ptr<BasicSegment> &segment);
    // Deletes the selected segments after the confirmation.
    void deleteSelected();
    void deleteKeypressSegments();

    const plat::PropertyTable *propertyTable() const override;

private:
    void loadWindow();
    void fillTable();
    std::shared_ptr<OSGProjectScene> liveScene() const;

    RecordingControllerSource m_source;
    std::shared_ptr<Preset> m_preset;
    QPointer<QWidget> m_window;
    QPointer<QTableWidget> m_table;
    QPointer<QTimer> m_timer;
    std::vector<std::pair<QString, QPointer<QLabel>>> m_labels;
    std::vector<std::shared_ptr<BasicSegment>> m_shownSegments;
    plat::ObservationToken m_selectedPresetToken;
    std::shared_ptr<DeveloperStatisticsProjectObserver> m_projectObserver;
    std::shared_ptr<Project> m_observedProject;
    AlertRunner m_alertRunner;
    std::shared_ptr<bool> m_alive;
};
