#pragma once
// A pseudo-terminal for an outside process (the date parser's script): the
// process reads its input from and writes its output to the terminal's slave
// side, and the caller talks to it through the master side, which a terminal
// line-buffers the way interactive programs expect.
//
// Call before starting the process, on the thread that owns it.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QFile>

#include <memory>

class QProcess;

namespace TaskPTY {

// Opens a pseudo-terminal pair (both sides close-on-exec), turns the echo of
// the slave side off, and makes the slave side the task's standard input and
// output (through the task's child-process modifier, which this replaces).
// The slave side stays open until the task object is destroyed. Answers the
// master side, an unbuffered read-write file that closes it when destroyed;
// null with a POSIX-domain error (errno as code) when no terminal can be made.
QLXSHAREDMODERN_EXPORT std::unique_ptr<QFile> masterSideOfPTYOrError(QProcess &task, plat::ErrorPtr *error = nullptr);

} // namespace TaskPTY
