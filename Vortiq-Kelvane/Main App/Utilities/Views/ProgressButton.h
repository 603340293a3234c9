#pragma once
// A push button that can show progress: while showProgress is on, its image
// shrinks to 80 % and stands above the title, and a bar 3 points thick runs
// 4 points inside its sides and 4 points above its bottom edge (the track
// in the mid colour, the done part in the highlight colour).
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include <QtGui/QIcon>
#include <QtWidgets/QToolButton>

class VORTIQKELVANEAPP_EXPORT ProgressButton : public QToolButton
{
public:
    static constexpr double kSmallImageDivisor = 1.25;

    explicit ProgressButton(QWidget *parent = nullptr);

    // Remembers the current image as the full-size one.
    void awakeFromNib();
    bool showProgress() const { return m_showProgress; }
    void setShowProgress(bool show);
    bool usingSmallImage() const { return m_usingSmallImage; }
    void setUsingSmallImage(bool small);
    double progress() const { return m_progress; }
    void setProgress(double fraction);
    const QIcon &originalImage() const { return m_originalImage; }

    // Where the track and the done part are drawn.
    QRectF trackRect() const;
    QRectF barRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showProgress = false;
    double m_progress = 0.0;
    bool m_usingSmallImage = false;
    QIcon m_originalImage;
    QSize m_originalIconSize;
};
