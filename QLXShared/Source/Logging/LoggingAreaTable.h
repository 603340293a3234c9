#pragma once
// Internal to QLXShared: the settings key of every area bit that has one
// (48 keys). kLoggingCoordinates is switched by "kLoggingOSGCoords"; where
// two constants share a bit, the key is the later constant's name.
//
// Threads: constant data; usable on every thread and during load.
#include <QtCore/QtGlobal>

#include <span>

class LoggingAreaTable
{
public:
    struct Entry
    {
        quint64 bit;
        const char *key;
    };

    LoggingAreaTable() = delete;

    // Every keyed bit, lowest bit first.
    static std::span<const Entry> entries();
    // The key of one bit value; null for a value without key (also for
    // values with more or fewer than one bit set).
    static const char *keyForBit(quint64 bit);
};
