#pragma once
// Finding the web addresses in a text and marking them as links.
//
// A word is a maximal run of characters up to the next white space or line
// break (punctuation stays part of it). findURL() decides, case-sensitively,
// the first matching rule winning:
//   1 contains "://"              the word itself
//   2 begins with "www."          "http://<word>"
//   3 begins with "ftp."          "ftp://<word>"
//   4 begins with "gopher."       "gopher://<word>"
//   5 begins with "mailto:"       the word itself
//   6 begins with "nap:"          the word itself
//   7 equals kSiteTriggerWord     kSiteHomePage
//   8 equals kSupportAddress      "mailto:<address>"
// A text that is not a well-formed URL (RFC 3986 characters: letters,
// digits, -._~:/?#@!$&'()*+,;= and %HH escapes, after a scheme) gives
// nothing and stays plain text. The address is kept as text: some well-formed
// addresses ("http://www.example.com," from a word followed by a comma)
// name no host Qt accepts, and are marked as links all the same.
// Marking finds links; which of them may be opened is SafeLinkOpener's rule.
//
// Threads: stateless; documents belong to the thread that uses them (the main
// thread for documents shown in views).
#include "QLXSharedExport.h"

#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

class QTextDocument;

namespace URLTextViewAdditions {

QLXSHARED_EXPORT extern const QString kSiteTriggerWord; // "VortiqKelvane"
QLXSHARED_EXPORT extern const QString kSiteHomePage; // "http://www.vortiq-kelvane.example/"
QLXSHARED_EXPORT extern const QString kSupportAddress; // "support@vortiq-kelvane.example"

// The link's address for the word; nullopt when the word is no link.
QLXSHARED_EXPORT std::optional<QString> findURL(const QString &word);

// Marks every word findURL() accepts: an anchor with the URL as its target,
// a single underline and the given colour.
QLXSHARED_EXPORT void detectURLs(QTextDocument *document, const QColor &linkColor);

} // namespace URLTextViewAdditions
