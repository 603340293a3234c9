#pragma once
// Copying and moving files and folders while telling a handler how far the
// work has come.
//
// The caller is held until the work is done, but the work itself runs on the
// default-priority global queue; meanwhile the caller polls the size written
// so far every 0.1 s, tells the handler, and keeps its thread's Qt events
// turning (on the main thread every pending event is handled), so the
// functions may be called on the main thread without freezing the interface.
//
// Replacing is safe: a copy is written under a temporary name beside the
// destination and put in place with one rename, and a move renames the
// source next to the destination first; whatever stood at the destination is
// swapped out only then and removed afterwards. A failed copy or move
// therefore leaves the old destination as it was.
//
// Threads: every function may be called from any thread; nothing is shared
// between calls.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <functional>

namespace FileManagerCopyWithProgress {

// Told (operation word "copying" or "moving", total bytes, bytes present at
// the destination so far). The answer is ignored; the work cannot be
// cancelled. For a folder both sizes are those of the folder entries.
using ProgressHandler = std::function<bool(const QString &operation, quint64 totalBytes, quint64 bytesDone)>;

// Keeps the calling thread responsive for a moment: on the main thread,
// handles every pending event without waiting; on another thread, runs that
// thread's event loop for 1/30 s. Always answers false.
QLXSHARED_EXPORT bool runCurrentRunLoopForABit();

// Whether the source and the folder that is to hold the destination are on
// different file systems (so that a move cannot be a rename).
QLXSHARED_EXPORT bool mustCopyRatherThanMove(const QString &source, const QString &destination);

// Moves the item to the destination, replacing what is there. When the
// destination is on another file system the item is copied instead and the
// source stays in place.
QLXSHARED_EXPORT bool moveItemAtPath(const QString &source, const QString &destination, const ProgressHandler &handler,
                                     plat::ErrorPtr *error = nullptr);

// Copies the item (a file, a folder with everything in it, or a symbolic
// link as a link) to the destination, replacing what is there, with the
// source's permissions and modification time.
QLXSHARED_EXPORT bool copyItemAtPath(const QString &source, const QString &destination, const ProgressHandler &handler,
                                     plat::ErrorPtr *error = nullptr);

// The common worker of both.
QLXSHARED_EXPORT bool copyOrMoveItemAtPath(const QString &source, const QString &destination, bool performMove,
                                           plat::ErrorPtr *error, const ProgressHandler &handler);

} // namespace FileManagerCopyWithProgress
