#pragma once
// What a support report tells about the machine: the system (uname and
// /etc/os-release), the model (the firmware's vendor and product), the
// processor and memory (/proc), the sound devices, the screens and the
// cameras. Each source is read on a thread of its own; whatever has not
// answered when the time limit is up is left out of the report (its thread
// finishes on its own and writes only into state it shares with the
// gathering, never into the caller's).
//
// Threads: gather() and sourcesWithScreens() on the main thread (screens are
// read there); the sources run on their own threads and the completion on
// the main queue.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <functional>
#include <vector>

class VORTIQKELVANEAPP_EXPORT MachineDetails
{
public:
    struct Source
    {
        QString name;
        // The source's lines; empty when it has nothing to tell (or failed).
        std::function<QString()> read;
    };

    // The sources of a report. The screens are read now (the caller's thread
    // is the main thread); the rest when gathered.
    static std::vector<Source> defaultSources();

    // Runs every source and, after all answered or at the limit, calls
    // `done` on the main queue with the text: for each source that answered
    // with lines, "<name>:" and its lines, in the sources' order.
    static void gather(std::vector<Source> sources, std::chrono::milliseconds limit,
                       std::function<void(const QString &details)> done);

    // The firmware's vendor and product ("LENOVO 20L5"), or the model name
    // alone; empty when the machine reports none.
    static QString modelIdentifier();
};
