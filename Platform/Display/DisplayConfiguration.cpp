#include "Platform/Display/DisplayConfiguration.h"

#include "Platform/Display/EdidInfo.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace plat {

namespace {

const RandROutputFacts *outputWithID(const RandRFacts &facts, std::uint32_t id)
{
    for (const RandROutputFacts &output : facts.outputs) {
        if (output.id == id)
            return &output;
    }
    return nullptr;
}

const RandROutputFacts *firstOutputOf(const RandRMonitorFacts &monitor, const RandRFacts &facts)
{
    return monitor.outputs.empty() ? nullptr : outputWithID(facts, monitor.outputs.front());
}

// Monitors with an area, the primary one first, the rest in the server's order.
std::vector<const RandRMonitorFacts *> orderedMonitors(const RandRFacts &facts)
{
    std::vector<const RandRMonitorFacts *> ordered;
    for (const RandRMonitorFacts &monitor : facts.monitors) {
        if (monitor.bounds.width() > 0 && monitor.bounds.height() > 0)
            ordered.push_back(&monitor);
    }
    std::stable_partition(ordered.begin(), ordered.end(), [](const RandRMonitorFacts *m) { return m->primary; });
    return ordered;
}

double usableScale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

QRectF logicalRect(const QRect &pixels, const QRect &screenPixels, double scale)
{
    return QRectF(screenPixels.x() + (pixels.x() - screenPixels.x()) / scale,
                  screenPixels.y() + (pixels.y() - screenPixels.y()) / scale, pixels.width() / scale,
                  pixels.height() / scale);
}

QString displayNameFor(const RandRMonitorFacts &monitor, const RandROutputFacts *output)
{
    if (output) {
        const QString edidName = EdidInfo::monitorName(output->edid);
        if (!edidName.isEmpty())
            return edidName;
        if (!output->name.isEmpty())
            return QString::fromUtf8(output->name);
    }
    return QString::fromUtf8(monitor.name);
}

QString displayNameFor(const RandROutputFacts &output)
{
    const QString edidName = EdidInfo::monitorName(output.edid);
    return edidName.isEmpty() ? QString::fromUtf8(output.name) : edidName;
}

} // namespace

DisplayID DisplayConfiguration::identifierForMonitor(const RandRMonitorFacts &monitor, const RandRFacts &facts)
{
    const RandROutputFacts *output = firstOutputOf(monitor, facts);
    if (output && (monitor.automatic || monitor.name == output->name))
        return DisplayIdentity::identifierForOutput(output->name, output->edid);
    if (monitor.name.isEmpty() && !output)
        return 0;
    return DisplayIdentity::identifierForOutput(monitor.name, output ? output->edid : QByteArray());
}

DisplayConfigurationPtr DisplayConfiguration::fromFacts(const RandRFacts &facts, const ScaleLookup &scales,
                                                        quint64 generation)
{
    std::shared_ptr<DisplayConfiguration> configuration(new DisplayConfiguration);
    configuration->m_generation = generation;
    configuration->addScreens(facts, scales);
    configuration->addOtherOutputs(facts);
    for (std::size_t i = 0; i < configuration->m_displays.size(); ++i)
        configuration->m_displays[i].openGLDisplayMask = i < kMaximumDisplays ? (1u << i) : 0u;
    return configuration;
}

void DisplayConfiguration::addScreens(const RandRFacts &facts, const ScaleLookup &scales)
{
    const std::vector<const RandRMonitorFacts *> monitors = orderedMonitors(facts);
    if (monitors.empty())
        return;
    m_primaryPixels = monitors.front()->bounds;
    m_primaryScale = usableScale(scales ? scales(QString::fromUtf8(monitors.front()->name)) : 1.0);
    std::set<DisplayID> used;
    for (const RandRMonitorFacts *monitor : monitors) {
        if (m_screens.size() >= kMaximumDisplays)
            break;
        DisplayID id = identifierForMonitor(*monitor, facts);
        if (id == 0 || used.count(id) != 0)
            continue;
        used.insert(id);
        auto screen = std::make_shared<Screen>();
        const RandROutputFacts *output = firstOutputOf(*monitor, facts);
        screen->displayID = id;
        screen->name = QString::fromUtf8(monitor->name);
        screen->displayName = displayNameFor(*monitor, output);
        if (output) {
            screen->vendorNumber = EdidInfo::vendorNumber(output->edid);
            screen->modelNumber = EdidInfo::modelNumber(output->edid);
            screen->serialNumber = EdidInfo::serialNumber(output->edid);
        }
        screen->pixelBounds = monitor->bounds;
        screen->backingScaleFactor = usableScale(scales ? scales(screen->name) : 1.0);
        screen->primary = m_screens.empty();
        const double bottom = primaryBottomLogical();
        const QPointF origin = primaryOrigin();
        const auto flip = [&](const QRectF &logical) {
            return QRectF(logical.x() - origin.x(), bottom - (logical.y() + logical.height()), logical.width(),
                          logical.height());
        };
        screen->frame = flip(logicalRect(monitor->bounds, monitor->bounds, screen->backingScaleFactor));
        const QRect visible = facts.workArea ? facts.workArea->intersected(monitor->bounds) : QRect();
        screen->visibleFrame = visible.isEmpty()
                                   ? screen->frame
                                   : flip(logicalRect(visible, monitor->bounds, screen->backingScaleFactor));
        m_screens.push_back(screen);

        DisplayInfo display;
        display.displayID = id;
        display.outputName = output ? QString::fromUtf8(output->name) : QString();
        display.name = screen->displayName;
        display.active = true;
        display.pixelBounds = monitor->bounds;
        m_displays.push_back(display);
    }
}

// Connected outputs that are not the first output of a screen: mirrors of a
// screen when they share its CRTC, otherwise online displays without a screen.
void DisplayConfiguration::addOtherOutputs(const RandRFacts &facts)
{
    std::set<std::uint32_t> screenOutputs;
    std::map<std::uint32_t, DisplayID> screenOfCrtc;
    for (const RandRMonitorFacts *monitor : orderedMonitors(facts)) {
        const RandROutputFacts *output = firstOutputOf(*monitor, facts);
        const DisplayID id = identifierForMonitor(*monitor, facts);
        if (!output || !screenWithID(id))
            continue;
        screenOutputs.insert(output->id);
        if (output->crtc != 0)
            screenOfCrtc.emplace(output->crtc, id);
    }
    for (const RandROutputFacts &output : facts.outputs) {
        if (!output.connected || screenOutputs.count(output.id) != 0 || m_displays.size() >= kMaximumDisplays)
            continue;
        DisplayInfo display;
        display.displayID = DisplayIdentity::identifierForOutput(output.name, output.edid);
        if (displayWithID(display.displayID))
            continue;
        display.outputName = QString::fromUtf8(output.name);
        display.name = displayNameFor(output);
        for (const RandRCrtcFacts &crtc : facts.crtcs) {
            if (crtc.id == output.crtc && output.crtc != 0)
                display.pixelBounds = crtc.bounds;
        }
        const auto master = screenOfCrtc.find(output.crtc);
        if (output.crtc != 0 && master != screenOfCrtc.end()) {
            display.inMirrorSet = true;
            display.mirrorMaster = master->second;
            if (DisplayInfo *masterDisplay = mutableDisplay(master->second))
                masterDisplay->inMirrorSet = true;
        }
        m_displays.push_back(display);
    }
}

DisplayInfo *DisplayConfiguration::mutableDisplay(DisplayID displayID)
{
    for (DisplayInfo &display : m_displays) {
        if (display.displayID == displayID)
            return &display;
    }
    return nullptr;
}

double DisplayConfiguration::primaryBottomLogical() const
{
    return m_primaryPixels.y() + m_primaryPixels.height() / m_primaryScale;
}

QPointF DisplayConfiguration::primaryOrigin() const { return QPointF(m_primaryPixels.x(), m_primaryPixels.y()); }

ScreenPtr DisplayConfiguration::primaryScreen() const { return m_screens.empty() ? nullptr : m_screens.front(); }

ScreenPtr DisplayConfiguration::screenWithID(DisplayID displayID) const
{
    for (const ScreenPtr &screen : m_screens) {
        if (screen->displayID == displayID)
            return screen;
    }
    return nullptr;
}

ScreenPtr DisplayConfiguration::screenNamed(const QString &name) const
{
    for (const ScreenPtr &screen : m_screens) {
        if (screen->name == name)
            return screen;
    }
    return nullptr;
}

ScreenPtr DisplayConfiguration::screenContainingPoint(QPointF p) const
{
    for (const ScreenPtr &screen : m_screens) {
        const QRectF &f = screen->frame;
        if (p.x() >= f.x() && p.x() < f.x() + f.width() && p.y() >= f.y() && p.y() < f.y() + f.height())
            return screen;
    }
    return nullptr;
}

const DisplayInfo *DisplayConfiguration::displayWithID(DisplayID displayID) const
{
    if (displayID == 0)
        return nullptr;
    for (const DisplayInfo &display : m_displays) {
        if (display.displayID == displayID)
            return &display;
    }
    return nullptr;
}

DisplayID DisplayConfiguration::mainDisplayID() const { return m_screens.empty() ? 0 : m_screens.front()->displayID; }

std::vector<DisplayID> DisplayConfiguration::activeDisplayIDs() const
{
    std::vector<DisplayID> ids;
    for (const DisplayInfo &display : m_displays) {
        if (display.active)
            ids.push_back(display.displayID);
    }
    return ids;
}

std::vector<DisplayID> DisplayConfiguration::onlineDisplayIDs() const
{
    std::vector<DisplayID> ids;
    for (const DisplayInfo &display : m_displays)
        ids.push_back(display.displayID);
    return ids;
}

bool DisplayConfiguration::isActive(DisplayID displayID) const
{
    const DisplayInfo *display = displayWithID(displayID);
    return display && display->active;
}

bool DisplayConfiguration::isOnline(DisplayID displayID) const { return displayWithID(displayID) != nullptr; }

bool DisplayConfiguration::isInMirrorSet(DisplayID displayID) const
{
    const DisplayInfo *display = displayWithID(displayID);
    return display && display->inMirrorSet;
}

DisplayID DisplayConfiguration::mirrorMaster(DisplayID displayID) const
{
    const DisplayInfo *display = displayWithID(displayID);
    return display ? display->mirrorMaster : 0;
}

std::uint32_t DisplayConfiguration::openGLDisplayMask(DisplayID displayID) const
{
    const DisplayInfo *display = displayWithID(displayID);
    return display ? display->openGLDisplayMask : 0;
}

QPointF DisplayConfiguration::desktopPointFromRootPixel(QPointF p) const
{
    QPointF logical = p;
    for (const ScreenPtr &screen : m_screens) {
        const QRectF pixels(screen->pixelBounds);
        if (pixels.contains(p)) {
            const double s = screen->backingScaleFactor;
            logical = QPointF(pixels.x() + (p.x() - pixels.x()) / s, pixels.y() + (p.y() - pixels.y()) / s);
            break;
        }
    }
    return desktopPointFromLogical(logical);
}

QPointF DisplayConfiguration::rootPixelFromDesktopPoint(QPointF desktopPoint) const
{
    const QPointF logical = logicalPointFromDesktop(desktopPoint);
    if (const ScreenPtr screen = screenContainingPoint(desktopPoint)) {
        const QRectF pixels(screen->pixelBounds);
        const double s = screen->backingScaleFactor;
        return QPointF(pixels.x() + (logical.x() - pixels.x()) * s, pixels.y() + (logical.y() - pixels.y()) * s);
    }
    return logical;
}

QPointF DisplayConfiguration::logicalPointFromDesktop(QPointF desktopPoint) const
{
    const QPointF origin = primaryOrigin();
    return QPointF(desktopPoint.x() + origin.x(), primaryBottomLogical() - desktopPoint.y());
}

QPointF DisplayConfiguration::desktopPointFromLogical(QPointF logicalPoint) const
{
    const QPointF origin = primaryOrigin();
    return QPointF(logicalPoint.x() - origin.x(), primaryBottomLogical() - logicalPoint.y());
}

} // namespace plat
