#pragma once
// The application's one font panel: a tool window around a font chooser
// (QFontDialog without buttons) that follows the selection instead of
// owning a font. Whoever shows a selection sets the panel's font (marked
// as several fonts when the selection holds different ones) and enables
// the panel while something in the selection takes a font.
//
// When the user picks a face or a size, the panel emits changeFont(); the
// receiver (the inspector) converts each selected object's font with
// panelConvertFont(), which applies only what the user changed last: a new
// face keeps each font's size, a new size keeps each font's face. With
// setValidModes() without kSizeMode a size change converts nothing.
//
// One panel per process, made by sharedFontPanel() on first use and kept
// for the life of the application; sharedFontPanelExists() asks without
// making it.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <QtCore/QObject>
#include <QtGui/QFont>

class QFontDialog;

class QLXSHARED_EXPORT SharedFontPanel : public QObject
{
    Q_OBJECT

public:
    // The panel's controls: face (family and style), size, collection.
    static constexpr int kFaceMode = 0x1;
    static constexpr int kSizeMode = 0x2;
    static constexpr int kCollectionMode = 0x4;
    static constexpr int kStandardModes = kFaceMode | kSizeMode | kCollectionMode;

    static SharedFontPanel *sharedFontPanel();
    static bool sharedFontPanelExists();

    bool isVisible() const;
    // Shows the panel and makes it the active window; hides it.
    void orderFront();
    void orderOut();

    bool isEnabled() const;
    void setEnabled(bool enabled);

    // Shows the font; `isMultiple` marks that the selection holds several
    // (the window title says so). Forgets what the user changed last.
    void setPanelFont(const QFont &font, bool isMultiple);
    QFont panelFont() const { return m_font; }
    bool isMultiple() const { return m_multiple; }

    void setValidModes(int modes) { m_validModes = modes; }
    int validModes() const { return m_validModes; }

    // The font with the user's last change applied (unchanged when the user
    // changed nothing since the panel's font was set).
    QFont panelConvertFont(const QFont &font) const;

    // The chooser inside the panel (for tests that act as the user).
    QFontDialog *fontChooser() const { return m_dialog; }

Q_SIGNALS:
    // The user picked a font; convert the selection's fonts with panelConvertFont().
    void changeFont(SharedFontPanel *sender);

private:
    SharedFontPanel();
    ~SharedFontPanel() override;
    void userChoseFont(const QFont &font);
    void updateTitle();

    QFontDialog *m_dialog = nullptr; // owned; no parent (a tool window)
    QFont m_font; // the panel's font: the one set, or the user's last choice
    QFont m_shown; // what the chooser shows
    bool m_multiple = false;
    bool m_updating = false; // true while setPanelFont() moves the chooser
    bool m_faceChanged = false;
    bool m_sizeChanged = false;
    int m_validModes = kStandardModes;
};
