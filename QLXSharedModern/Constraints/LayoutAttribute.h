#pragma once
// The numbering of layout attributes, relations and priorities shared by
// every layout call of the modern library. The numbers are the ones callers
// pass and store (left 1 … baseline 11; less-or-equal -1, equal 0,
// greater-or-equal 1), so they stay as they are.
//
// Threads: plain constants; any thread.
#include <QtCore/QtGlobal>

enum class LayoutAttribute : qint32 {
    NotAnAttribute = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
    Baseline = 11,
};

enum class LayoutRelation : qint32 {
    LessThanOrEqual = -1,
    Equal = 0,
    GreaterThanOrEqual = 1,
};

// Priorities: 1000 is required; lower values give way first.
inline constexpr float kLayoutPriorityRequired = 1000.0f;
inline constexpr float kLayoutPriorityDefaultHigh = 750.0f;
inline constexpr float kLayoutPriorityDefaultLow = 250.0f;

// The relation with both sides swapped (a <= b is b >= a).
inline constexpr LayoutRelation reversedRelation(LayoutRelation relation)
{
    return relation == LayoutRelation::LessThanOrEqual      ? LayoutRelation::GreaterThanOrEqual
           : relation == LayoutRelation::GreaterThanOrEqual ? LayoutRelation::LessThanOrEqual
                                                            : LayoutRelation::Equal;
}
