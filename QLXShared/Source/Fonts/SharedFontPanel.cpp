#include "QLXShared/Source/Fonts/SharedFontPanel.h"

#include <QtWidgets/QFontDialog>

namespace {

SharedFontPanel *&sharedPanel()
{
    static SharedFontPanel *panel = nullptr;
    return panel;
}

bool sameFace(const QFont &a, const QFont &b)
{
    return a.family() == b.family() && a.weight() == b.weight() && a.italic() == b.italic();
}

} // namespace

SharedFontPanel *SharedFontPanel::sharedFontPanel()
{
    if (!sharedPanel())
        sharedPanel() = new SharedFontPanel;
    return sharedPanel();
}

bool SharedFontPanel::sharedFontPanelExists() { return sharedPanel() != nullptr; }

SharedFontPanel::SharedFontPanel()
    : m_dialog(new QFontDialog)
{
    m_dialog->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    m_dialog->setWindowFlag(Qt::Tool);
    m_dialog->setModal(false);
    m_font = m_dialog->currentFont();
    m_shown = m_font;
    connect(m_dialog, &QFontDialog::currentFontChanged, this, &SharedFontPanel::userChoseFont);
    updateTitle();
}

SharedFontPanel::~SharedFontPanel() { delete m_dialog; }

bool SharedFontPanel::isVisible() const { return m_dialog->isVisible(); }

void SharedFontPanel::orderFront()
{
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void SharedFontPanel::orderOut() { m_dialog->hide(); }

bool SharedFontPanel::isEnabled() const { return m_dialog->isEnabled(); }

void SharedFontPanel::setEnabled(bool enabled) { m_dialog->setEnabled(enabled); }

void SharedFontPanel::setPanelFont(const QFont &font, bool isMultiple)
{
    m_font = font;
    m_multiple = isMultiple;
    m_faceChanged = false;
    m_sizeChanged = false;
    m_updating = true;
    m_dialog->setCurrentFont(font);
    m_updating = false;
    // What the chooser shows (it fills in a style name, snaps the size):
    // the user's next choice is compared with this.
    m_shown = m_dialog->currentFont();
    updateTitle();
}

void SharedFontPanel::userChoseFont(const QFont &font)
{
    if (m_updating)
        return;
    m_faceChanged = !sameFace(font, m_shown);
    m_sizeChanged = font.pointSizeF() != m_shown.pointSizeF();
    if (!m_faceChanged && !m_sizeChanged)
        return;
    m_font = font;
    m_shown = font;
    m_multiple = false;
    updateTitle();
    Q_EMIT changeFont(this);
}

QFont SharedFontPanel::panelConvertFont(const QFont &font) const
{
    QFont converted = font;
    if (m_faceChanged && (m_validModes & kFaceMode)) {
        converted.setFamily(m_font.family());
        converted.setStyleName(m_font.styleName());
        converted.setWeight(m_font.weight());
        converted.setItalic(m_font.italic());
    }
    if (m_sizeChanged && (m_validModes & kSizeMode) && m_font.pointSizeF() > 0)
        converted.setPointSizeF(m_font.pointSizeF());
    return converted;
}

void SharedFontPanel::updateTitle()
{
    m_dialog->setWindowTitle(m_multiple ? tr("Fonts (several fonts selected)") : tr("Fonts"));
}
