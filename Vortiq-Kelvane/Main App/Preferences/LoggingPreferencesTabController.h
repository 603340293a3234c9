#pragma once
// The Logging tab of the preferences window: the logging switch, the level,
// and one check box per logging area in a table of 47 rows grouped under
// headings. Each control writes the logging settings store at once (and to
// disk); logging follows the store.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Preferences/PreferencesTabs.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTableWidget>

class QLXDefaults;

class VORTIQKELVANEAPP_EXPORT LoggingPreferencesTabController : public BasePreferencesTabController
{
public:
    static constexpr double kRowHeight = 15.0;
    static const QString kDescriptionColumn; // "Description"

    // `store`: where the settings go; the logging settings store of the
    // process when null.
    explicit LoggingPreferencesTabController(std::shared_ptr<QLXDefaults> store = nullptr);
    ~LoggingPreferencesTabController() override;

    QString sceneClassName() const override;
    bool pinToSuperviewEdges() const override { return true; }
    void loadView() override;
    void viewWillAppear() override;
    void setupConstraints() override;

    // A heading row is a text (QString); an area row a dictionary with
    // "label", "constant" (the area bit) and "key" (its settings key).
    static QVariantList tableContent();
    static QVariantMap makePair(const QString &label, quint64 constant);
    static bool isGroupRow(const QVariant &row);

    // The switch of an area row changed (its check box's row index).
    void optionChanged(int row, bool on);

    QCheckBox *checkboxEnableLogging() const { return m_enableLogging.data(); }
    QFrame *levelBox() const { return m_levelBox.data(); }
    QSlider *sliderLevel() const { return m_sliderLevel.data(); }
    QTableWidget *tableView() const { return m_tableView.data(); }
    // The check box of a row; null for a heading row.
    QCheckBox *checkboxForRow(int row) const;

private:
    std::shared_ptr<QLXDefaults> store() const;
    void reloadTable();
    void showLevel(int level);

    std::shared_ptr<QLXDefaults> m_store;
    QPointer<QCheckBox> m_enableLogging;
    QPointer<QFrame> m_levelBox;
    QPointer<QSlider> m_sliderLevel;
    QPointer<QLabel> m_levelText;
    QPointer<QTableWidget> m_tableView;
};
