#pragma once
// A URLTextView that marks the links of its own text once, when its
// interface has been built (awakeFromNib()), and draws no background. Text
// set afterwards is not scanned.
//
// Threads: main thread only.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Custom Views/URLTextView/URLTextView.h"

class QLXSHARED_EXPORT TransparentURLTextView : public URLTextView
{
    Q_OBJECT

public:
    explicit TransparentURLTextView(QWidget *parent = nullptr);
    ~TransparentURLTextView() override;

    // Replaces the text view's text by a copy with its links marked in blue
    // and turns the view's background off.
    void fixTextView(QTextEdit *textView);

    // Called by the code that builds the interface once the text is set:
    // fixTextView(this).
    void awakeFromNib();
};
