#include "QLXSharedModern/CoreText/AttributedText.h"

#include <algorithm>

AttributedText::AttributedText(const QString &text, const QVariantMap &attributes)
    : m_text(text)
{
    if (!text.isEmpty())
        m_runs.append(Run {0, text.size(), attributes});
}

QVariantMap AttributedText::attributesAt(qsizetype position) const
{
    for (const Run &run : m_runs) {
        if (position >= run.start && position < run.start + run.length)
            return run.attributes;
    }
    return {};
}

void AttributedText::append(const AttributedText &other)
{
    const qsizetype offset = m_text.size();
    m_text += other.m_text;
    for (Run run : other.m_runs) {
        run.start += offset;
        m_runs.append(run);
    }
    mergeRuns();
}

void AttributedText::append(const QString &text, const QVariantMap &attributes)
{
    append(AttributedText(text, attributes));
}

void AttributedText::splitAt(qsizetype position)
{
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        Run &run = m_runs[i];
        if (position > run.start && position < run.start + run.length) {
            Run tail {position, run.start + run.length - position, run.attributes};
            run.length = position - run.start;
            m_runs.insert(i + 1, tail);
            return;
        }
    }
}

void AttributedText::addAttribute(const QString &key, const QVariant &value, qsizetype start, qsizetype length)
{
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    const qsizetype end = std::clamp<qsizetype>(start + std::max<qsizetype>(0, length), start, m_text.size());
    splitAt(start);
    splitAt(end);
    for (Run &run : m_runs) {
        if (run.start >= start && run.start + run.length <= end)
            run.attributes.insert(key, value);
    }
    mergeRuns();
}

void AttributedText::setAttributes(const QVariantMap &attributes, qsizetype start, qsizetype length)
{
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    const qsizetype end = std::clamp<qsizetype>(start + std::max<qsizetype>(0, length), start, m_text.size());
    splitAt(start);
    splitAt(end);
    for (Run &run : m_runs) {
        if (run.start >= start && run.start + run.length <= end)
            run.attributes = attributes;
    }
    mergeRuns();
}

void AttributedText::mergeRuns()
{
    QList<Run> merged;
    for (const Run &run : std::as_const(m_runs)) {
        if (run.length <= 0)
            continue;
        if (!merged.isEmpty() && merged.last().attributes == run.attributes)
            merged.last().length += run.length;
        else
            merged.append(run);
    }
    m_runs = merged;
}
