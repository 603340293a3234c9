#pragma once
// Counts, poll by poll, under which application and window title the mouse
// stays, and names the title seen most often.
//
// Threads: every member may be called from any thread; the counts are
// guarded by the summary's mutex (a leaf lock: the window server is asked
// before it is taken).
#include "QLXSharedModernExport.h"

#include <QtCore/QString>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class QLXSHAREDMODERN_EXPORT RecordingSummary
{
public:
    RecordingSummary();
    ~RecordingSummary();
    RecordingSummary(const RecordingSummary &) = delete;
    RecordingSummary &operator=(const RecordingSummary &) = delete;

    // The name of the application of the active window; null without one.
    QString frontmostAppName() const;
    // The name of the frontmost window of layer 3 or below that has bounds
    // and contains the mouse; null when none does.
    QString nameOfWindowOverMouse() const;
    // Counts one poll of the title.
    void record(const QString &title);
    // "application - window" (or the one that exists, or the empty text),
    // counted and answered.
    QString poll();
    // The title counted most often (of equal counts, the one counted first);
    // null when nothing was counted.
    QString mostHoveredOverWindow() const;
    // How often the title was counted.
    std::int64_t countForTitle(const QString &title) const;

    // The poll text from an application name and a window name (either null).
    static QString titleFor(const QString &applicationName, const QString &windowName);

private:
    mutable std::mutex m_mutex; // guards m_titlesByTime
    // In the order titles were first counted.
    std::vector<std::pair<QString, std::int64_t>> m_titlesByTime;
};
