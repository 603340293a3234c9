#pragma once
// The cell of one preset in the main window's preset list: the preset's
// icon, its name (a text field that becomes editable for a rename), its
// summary beneath, and the "BASIC" marker at the trailing edge while the
// preset is the default one. The marker takes its selected look while the
// cell's row is selected. The cell follows the preset's "name", "summary",
// "icon" and "isDefault".
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <vector>

class BasicPresetLabel;
class Preset;
class QLabel;
class QLineEdit;

class VORTIQKELVANEAPP_EXPORT PresetTableCellView : public QWidget
{
public:
    // How the row's background is drawn: normal, or emphasised (a selected
    // row of the focused list).
    enum BackgroundStyle { kBackgroundStyleNormal = 0, kBackgroundStyleEmphasized = 1 };

    explicit PresetTableCellView(const std::shared_ptr<Preset> &preset, QWidget *parent = nullptr);
    ~PresetTableCellView() override;

    std::shared_ptr<Preset> preset() const { return m_preset.lock(); }
    QLabel *iconView() const { return m_iconView; }
    QLineEdit *titleLabel() const { return m_titleLabel; }
    QLineEdit *descriptionLabel() const { return m_descriptionLabel; }
    BasicPresetLabel *isDefaultLabel() const { return m_isDefaultLabel; }

    // Starts editing the name: the whole name selected, the field focused.
    // Return renames the preset; Escape or leaving with an empty name keeps it.
    void editName();
    bool isEditingName() const;
    bool isSelected() const { return m_backgroundStyle == kBackgroundStyleEmphasized; }
    BackgroundStyle backgroundStyle() const { return m_backgroundStyle; }
    void setBackgroundStyle(BackgroundStyle style);
    // Called once a rename was committed or cancelled.
    std::function<void()> editingEnded;

    // The images named by Preset::icon() ("PresetIconScreen", "PresetIconIOS").
    static QImage presetIconNamed(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void endEditing(bool commit);

    std::weak_ptr<Preset> m_preset;
    QLabel *m_iconView = nullptr;
    QLineEdit *m_titleLabel = nullptr;
    QLineEdit *m_descriptionLabel = nullptr;
    BasicPresetLabel *m_isDefaultLabel = nullptr;
    BackgroundStyle m_backgroundStyle = kBackgroundStyleNormal;
    std::vector<plat::ObservationToken> m_tokens;
    std::shared_ptr<bool> m_alive;
};
