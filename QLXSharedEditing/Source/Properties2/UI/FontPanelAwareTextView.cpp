#include "QLXSharedEditing/Source/Properties2/UI/FontPanelAwareTextView.h"

FontChangeReceiver::~FontChangeReceiver() = default;

FontPanelAwareTextView::FontPanelAwareTextView(QWidget *parent)
    : QTextEdit(parent)
{}

FontPanelAwareTextView::~FontPanelAwareTextView() = default;

void FontPanelAwareTextView::changeFont(QObject *sender)
{
    if (auto *receiver = dynamic_cast<FontChangeReceiver *>(m_fontAwarenessDelegate.data()))
        receiver->changeFont(sender);
}
