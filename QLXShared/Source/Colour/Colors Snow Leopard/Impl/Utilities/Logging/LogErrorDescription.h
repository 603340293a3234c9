#pragma once
// Writes an error of the colour-profile layer to the system log as
// ">> <description>" (see SystemLog). The caller hands the error over.
//
// Threads: stateless; any thread may call.
#include "Platform/Foundation/Error.h"
#include "QLXSharedExport.h"

// A null error writes nothing.
QLXSHARED_EXPORT void LogErrorDescription(plat::ErrorPtr error);
