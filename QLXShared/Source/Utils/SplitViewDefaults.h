#pragma once
// Saving and restoring the two panes of a splitter in the user's settings
// (plat::UserDefaults::standardUserDefaults()): one string per key, the
// first pane's x, y, width and height, then the second's, printed with
// "%f %f %f %f %f %f %f %f".
//
// A splitter with fewer than two panes is neither saved nor restored.
// Main thread only.
#include "QLXSharedExport.h"

#include <QtCore/QString>

class QSplitter;

namespace SplitViewDefaults {

// Writes the record of the first two panes under the key.
QLXSHARED_EXPORT void saveDefault(const QSplitter *splitView, const QString &key);

// Reads the record under the key; when eight numbers can be read from it,
// gives the first two panes their saved extents (widths in a horizontal
// splitter, heights in a vertical one) and lets the splitter lay them out.
// Otherwise nothing changes. Answers whether the record was applied.
QLXSHARED_EXPORT bool restoreDefault(QSplitter *splitView, const QString &key);

} // namespace SplitViewDefaults
