#pragma once
// A link as rich text for labels: the whole text links to the address, in
// blue with a single underline. The text and the address are escaped, so
// neither can add markup.
//
// Threads: any.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace AttributedStringHyperlink {

// Rich text (HTML) of the link; plain escaped text when the address is not
// valid.
VORTIQKELVANEAPP_EXPORT QString hyperlinkFromString(const QString &text, const QUrl &url);

} // namespace AttributedStringHyperlink
