#pragma once
// Call-stack texts of exceptions: the symbol lines of where an exception was
// made, and the parsing of such a line.
//
// A symbol line holds, separated by runs of blanks, the frame index, the
// image name, the address ("0x" and hexadecimal digits), the symbol, then
// "+" and an offset.
//
// Threads: stateless; every function may be called from any thread.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

namespace ExceptionStackTrace {

// One symbol line per frame of the exception's call stack, innermost first,
// stopping at the first frame that has no text.
QLXSHARED_EXPORT QStringList backtraceSymbols(const plat::Exception &exception);

// The lines of backtraceSymbols(), each followed by "\n"; empty without any.
QLXSHARED_EXPORT QString stackTraceForException(const plat::Exception &exception);

// Whether the text contains a hexadecimal address ("0x[0-9a-fA-F]+").
QLXSHARED_EXPORT bool componentIsHexAddress(const QString &component);

// The parts of one symbol line: "stackIndex" (int, the leading digits of the
// first piece), "libraryName" (the pieces before the address, joined by one
// blank), "address" and "methodName" (the pieces after the address up to
// "+", joined by one blank). The offset is not read; a line that ends early
// gives the keys filled so far.
QLXSHARED_EXPORT QVariantMap parseSymbolLineToDictionary(const QString &line);

// "<callerName> called from: <stack trace>", the stack trace taken at this
// point of the call (pass __func__ or the method's name).
QLXSHARED_EXPORT QString descriptionOfCaller(const char *callerName);

} // namespace ExceptionStackTrace
