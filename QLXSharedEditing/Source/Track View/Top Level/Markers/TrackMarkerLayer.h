#pragma once
// A diagnostic label of one timeline track: a short white text on a
// translucent red plate. Its contents scale follows the application's main
// window once there is one.
//
// Threads: main thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

class QLXSHAREDEDITING_EXPORT TrackMarkerLayer : public ScaleAwareLayer
{
public:
    static std::shared_ptr<TrackMarkerLayer> trackMarkerWithName(const QString &name);

    void setupLayerProperties(const QString &name);
    // Takes the main window's scale, or tries again a second later while
    // there is none.
    void setupScaleFromMainWindow();
    bool scaleTakenFromWindow() const { return m_scaleTaken; }
    const QString &text() const { return m_text; }
    void setText(const QString &text);
    QFont textFont() const;
    QColor textColour() const { return Qt::white; }

    void drawLayer(plat::Layer &layer, QPainter &painter) override;
    bool drawsLayer(const plat::Layer &layer) const override;

    // The window whose scale markers take (the active window by default;
    // tests choose one).
    static void setMainWindowProvider(std::function<QWidget *()> provider);

private:
    static constexpr int kMaximumScaleRetries = 60;
    QString m_text;
    bool m_scaleTaken = false;
    int m_scaleRetries = 0;
};
