#pragma once
// The editor of a preset's movie file-name pattern, shown in the Output
// tab's pop-over with the preset as its represented object:
//
//   - a token field holding the pattern (tokens mixed with typed literal
//     text; typing never makes a token, a comma stays text);
//   - a palette of the offered tokens in two columns (the first half, rounded
//     up, on the left), each dragged from its own token field;
//   - the example file name, following every change of the pattern, the
//     numbering and the output format; a button restoring the default
//     pattern;
//   - the numbering: a number only on a name collision, or every recording
//     numbered with a zero-padded counter whose width (1-9) and next value
//     are shown and can be set, and reset to 1.
//
// Tokens travel through the clipboard and drags in their archived form
// ("com.quillobrantex.fileNameTokenType", read back with an allow-list),
// literals as plain text; a mixed selection keeps its order. Literal text
// being edited loses the characters a file name cannot hold.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetViewController.h"

#include "QLXSharedModern/UI/QLXTokenField.h"
#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

class FileNameToken;

// The answers both the pattern field and the palette's fields get.
class VORTIQKELVANEAPP_EXPORT OutputFileNameTokenFieldDelegate : public QLXTokenFieldDelegate
{
public:
    // The format of an ordered list of mixed elements.
    static const QString kElementsPasteboardType; // "application/x-vortiq-file-name-elements"

    QVariantList shouldAddObjects(QLXTokenField *field, const QVariantList &objects, int index) override;
    QString displayStringForRepresentedObject(QLXTokenField *field, const QVariant &object) override;
    QString editingStringForRepresentedObject(QLXTokenField *field, const QVariant &object) override;
    QVariant representedObjectForEditingString(QLXTokenField *field, const QString &text) override;
    TokenStyle styleForRepresentedObject(QLXTokenField *field, const QVariant &object) override;
    bool writeRepresentedObjects(QLXTokenField *field, const QVariantList &objects, QMimeData *pasteboard) override;
    QVariantList readFromPasteboard(QLXTokenField *field, const QMimeData *pasteboard) override;
};

class VORTIQKELVANEAPP_EXPORT OutputFileNameTokenViewController : public BaseViewController
{
public:
    static constexpr int kTokenColumnWidth = 120;

    QString sceneClassName() const override;
    void loadView() override;
    void setRepresentedObject(const QVariant &object) override;

    QWidget *tokenFieldView() const { return m_tokenFieldView.data(); }
    QLXTokenField *tokenField() const { return m_tokenField.data(); }
    QLabel *tokenLabel() const { return m_tokenLabel.data(); }
    const std::shared_ptr<QLXTokenFieldDelegate> &delegate() const { return m_delegate; }
    void setDelegate(const std::shared_ptr<QLXTokenFieldDelegate> &delegate);
    // The one represented token.
    QVariantList tokenFieldContents() const;

private:
    void refresh();

    QPointer<QWidget> m_tokenFieldView;
    QPointer<QLXTokenField> m_tokenField;
    QPointer<QLabel> m_tokenLabel;
    std::shared_ptr<QLXTokenFieldDelegate> m_delegate;
};

class VORTIQKELVANEAPP_EXPORT OutputFileNameViewController : public PresetViewController
{
public:
    static constexpr int kTokenFieldWidth = 800;

    OutputFileNameViewController();
    ~OutputFileNameViewController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void viewWillAppear() override;
    void viewDidAppear() override;

    void resetToDefault();
    void resetNumber();
    // Rebuilds the palette (each time the panel is about to appear).
    void buildPalette();

    const std::shared_ptr<OutputFileNameTokenFieldDelegate> &tokenFieldDelegate() const { return m_delegate; }
    QLabel *instructionsLabel() const { return m_instructionsLabel.data(); }
    QLXTokenField *fileNameTokenField() const { return m_fileNameTokenField.data(); }
    QLabel *exampleFileNameLabel() const { return m_exampleFileNameLabel.data(); }
    QPushButton *resetToDefaultButton() const { return m_resetToDefaultButton.data(); }
    QWidget *tokensStackViewLeft() const { return m_tokensLeft.data(); }
    QWidget *tokensStackViewRight() const { return m_tokensRight.data(); }
    QRadioButton *automaticallyAppendNumberRadioButton() const { return m_appendNumber.data(); }
    QRadioButton *sequentiallyNumberRecordingsRadioButton() const { return m_numberSequentially.data(); }
    QSpinBox *paddingWidthStepper() const { return m_paddingWidth.data(); }
    QLabel *currentNumberValueLabel() const { return m_currentNumberValue.data(); }
    QPushButton *resetNumberButton() const { return m_resetNumberButton.data(); }
    // The palette entries made by the last build, in token order.
    const std::vector<std::shared_ptr<OutputFileNameTokenViewController>> &paletteEntries() const
    {
        return m_paletteEntries;
    }

private:
    std::shared_ptr<OutputFileNameTokenFieldDelegate> m_delegate;
    QPointer<QLabel> m_instructionsLabel;
    QPointer<QLXTokenField> m_fileNameTokenField;
    QPointer<QLabel> m_exampleFileNameLabel;
    QPointer<QPushButton> m_resetToDefaultButton;
    QPointer<QWidget> m_tokensLeft;
    QPointer<QWidget> m_tokensRight;
    QPointer<QRadioButton> m_appendNumber;
    QPointer<QRadioButton> m_numberSequentially;
    QPointer<QSpinBox> m_paddingWidth;
    QPointer<QLabel> m_currentNumberValue;
    QPointer<QPushButton> m_resetNumberButton;
    std::vector<std::shared_ptr<OutputFileNameTokenViewController>> m_paletteEntries;
    bool m_showingPattern = false;
};
