#pragma once
// Reads time texts in-process with a fixed list of patterns, each tried on
// "<today as yyyy-MM-dd> <text>" (so "16:05 PM" reads as today at 16:05).
// Leaves the parser's cocoaFormatter set to the last pattern tried, lenient.
//
// Threads: not shared: used from one thread at a time.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/DateTime Parsing/QLXDateTimeParser.h"

#include <QtCore/QStringList>

class QLXSHAREDMODERN_EXPORT FixedQLXDateTimeParser : public QLXDateTimeParser
{
public:
    // "yyyy-MM-dd HH:mm:ss a", "yyyy-MM-dd HH:mm:ssa", "yyyy-MM-dd HH:mm a",
    // ..., "yyyy-MM-dd mm a", "yyyy-MM-dd mma" (eight in all).
    static QStringList formatsToTry();

    QDateTime parseStringToNSDate(const QString &text, plat::ErrorPtr *error = nullptr) override;
};
