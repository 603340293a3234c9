#pragma once
// Text with attributes that may change run by run: the text and a list of
// runs, each a range of UTF-16 units with its attribute dictionary (see
// TextAttributes.h). Runs cover the whole text without overlapping, in order.
//
// Threads: a value type; safe to copy between threads.
#include "QLXSharedModernExport.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

class QLXSHAREDMODERN_EXPORT AttributedText
{
public:
    struct Run
    {
        qsizetype start = 0;
        qsizetype length = 0;
        QVariantMap attributes;
        bool operator==(const Run &other) const = default;
    };

    AttributedText() = default;
    // The whole text in one run with the attributes.
    explicit AttributedText(const QString &text, const QVariantMap &attributes = {});

    const QString &string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    const QList<Run> &runs() const { return m_runs; }

    // The attributes at a position (empty outside the text).
    QVariantMap attributesAt(qsizetype position) const;

    // Appends text with its own attributes.
    void append(const AttributedText &other);
    void append(const QString &text, const QVariantMap &attributes = {});
    // Sets one attribute over a range (clamped to the text), splitting runs as needed.
    void addAttribute(const QString &key, const QVariant &value, qsizetype start, qsizetype length);
    // Replaces the attributes over a range.
    void setAttributes(const QVariantMap &attributes, qsizetype start, qsizetype length);

    bool operator==(const AttributedText &other) const = default;

private:
    void splitAt(qsizetype position);
    void mergeRuns();

    QString m_text;
    QList<Run> m_runs;
};
