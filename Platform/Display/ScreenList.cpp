#include "Platform/Display/ScreenList.h"

#include "Platform/Display/RandRReaderPrivate.h"
#include "Platform/Display/ScreenChangeWatcherPrivate.h"
#include "Platform/Display/ScreenScalesPrivate.h"
#include "Platform/Display/XcbConnectionPrivate.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QCoreApplication>

#include <cmath>
#include <limits>

namespace plat {

const QString ScreenList::kScreenParametersDidChangeNotification = QStringLiteral(
    "PlatScreenParametersDidChangeNotification");

namespace {

bool sameScreen(const Screen &a, const Screen &b)
{
    return a.displayID == b.displayID && a.name == b.name && a.displayName == b.displayName && a.frame == b.frame
           && a.visibleFrame == b.visibleFrame && a.pixelBounds == b.pixelBounds
           && a.backingScaleFactor == b.backingScaleFactor && a.primary == b.primary;
}

bool sameDisplay(const DisplayInfo &a, const DisplayInfo &b)
{
    return a.displayID == b.displayID && a.outputName == b.outputName && a.name == b.name && a.active == b.active
           && a.inMirrorSet == b.inMirrorSet && a.mirrorMaster == b.mirrorMaster && a.pixelBounds == b.pixelBounds
           && a.openGLDisplayMask == b.openGLDisplayMask;
}

bool sameConfiguration(const DisplayConfiguration &a, const DisplayConfiguration &b)
{
    if (a.screens().size() != b.screens().size() || a.displays().size() != b.displays().size())
        return false;
    for (std::size_t i = 0; i < a.screens().size(); ++i) {
        if (!sameScreen(*a.screens()[i], *b.screens()[i]))
            return false;
    }
    for (std::size_t i = 0; i < a.displays().size(); ++i) {
        if (!sameDisplay(a.displays()[i], b.displays()[i]))
            return false;
    }
    return true;
}

bool fitsRootCoordinates(QPointF p)
{
    constexpr double low = std::numeric_limits<std::int16_t>::min();
    constexpr double high = std::numeric_limits<std::int16_t>::max();
    return std::isfinite(p.x()) && std::isfinite(p.y()) && p.x() >= low && p.x() <= high && p.y() >= low
           && p.y() <= high;
}

} // namespace

ScreenList &ScreenList::shared()
{
    // Never destroyed: the watcher thread may still report while the process exits.
    static ScreenList *list = new ScreenList;
    return *list;
}

ScreenList::ScreenList()
    : m_scales(std::make_unique<ScreenScalesPrivate>())
{
    m_scales->update();
    // Watch first, then read, so a change between the two is not missed.
    m_watcher = std::make_unique<ScreenChangeWatcherPrivate>([this](const RandRFacts &facts) { publish(facts); });
    const DisplayConfigurationPtr first = readNow();
    std::lock_guard lock(m_mutex);
    if (!m_current)
        m_current = first;
}

ScreenList::~ScreenList() { m_watcher.reset(); }

DisplayConfigurationPtr ScreenList::current() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

bool ScreenList::isWatchingForChanges() const { return m_watcher && m_watcher->isWatching(); }

XcbConnectionPrivate *ScreenList::requestConnection()
{
    if (!m_requests || !m_requests->isValid() || xcb_connection_has_error(m_requests->connection()))
        m_requests = std::make_unique<XcbConnectionPrivate>();
    return m_requests->isValid() ? m_requests.get() : nullptr;
}

DisplayConfigurationPtr ScreenList::readNow()
{
    std::optional<RandRFacts> facts;
    {
        std::lock_guard lock(m_requestMutex);
        if (XcbConnectionPrivate *x = requestConnection())
            facts = RandRReaderPrivate::read(*x);
    }
    const ScreenScalesPrivate *scales = m_scales.get();
    return DisplayConfiguration::fromFacts(facts.value_or(RandRFacts {}),
                                           [scales](const QString &name) { return scales->scaleForScreen(name); });
}

DisplayConfigurationPtr ScreenList::refresh()
{
    m_scales->update();
    std::optional<RandRFacts> facts;
    {
        std::lock_guard lock(m_requestMutex);
        if (XcbConnectionPrivate *x = requestConnection())
            facts = RandRReaderPrivate::read(*x);
    }
    publish(facts.value_or(RandRFacts {}));
    return current();
}

void ScreenList::publish(const RandRFacts &facts)
{
    const ScreenScalesPrivate *scales = m_scales.get();
    const auto lookup = [scales](const QString &name) { return scales->scaleForScreen(name); };
    {
        std::lock_guard lock(m_mutex);
        const DisplayConfigurationPtr made = DisplayConfiguration::fromFacts(facts, lookup, m_generation + 1);
        if (m_current && sameConfiguration(*m_current, *made))
            return;
        m_current = made;
        ++m_generation;
    }
    if (!QCoreApplication::instance())
        return;
    DispatchQueue::main()->async([this] {
        // Qt's device-pixel ratios may have changed with the screens.
        if (m_scales->update())
            refresh();
        NotificationCenter::defaultCenter().post(kScreenParametersDidChangeNotification);
    });
}

QPointF ScreenList::mouseLocation()
{
    std::lock_guard lock(m_requestMutex);
    XcbConnectionPrivate *x = requestConnection();
    if (!x)
        return {};
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(x->connection(), xcb_query_pointer(x->connection(), x->root()), nullptr));
    if (!pointer)
        return {};
    return current()->desktopPointFromRootPixel(QPointF(pointer->root_x, pointer->root_y));
}

bool ScreenList::warpPointer(QPointF desktopPoint, ErrorPtr *error)
{
    const QPointF root = current()->rootPixelFromDesktopPoint(desktopPoint);
    if (!fitsRootCoordinates(root))
        return fail(error,
                    Error::make(kPlatformErrorDomain, 1, QStringLiteral("The pointer cannot be moved to that point.")));
    std::lock_guard lock(m_requestMutex);
    XcbConnectionPrivate *x = requestConnection();
    if (!x)
        return fail(error, Error::make(kPlatformErrorDomain, 2, QStringLiteral("There is no X display.")));
    const auto cookie = xcb_warp_pointer_checked(x->connection(), XCB_NONE, x->root(), 0, 0, 0, 0,
                                                 std::int16_t(std::lround(root.x())),
                                                 std::int16_t(std::lround(root.y())));
    if (xcb_generic_error_t *failure = xcb_request_check(x->connection(), cookie)) {
        const int code = failure->error_code;
        std::free(failure);
        return fail(error,
                    Error::make(kPlatformErrorDomain, 3,
                                QStringLiteral("The X server refused to move the pointer (error %1).").arg(code)));
    }
    return true;
}

ScreenPtr ScreenList::mainScreen()
{
    const DisplayConfigurationPtr configuration = current();
    std::optional<QPointF> rootPoint;
    {
        std::lock_guard lock(m_requestMutex);
        if (XcbConnectionPrivate *x = requestConnection()) {
            xcb_connection_t *c = x->connection();
            XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            const xcb_window_t window = focus ? focus->focus : xcb_window_t(XCB_NONE);
            if (window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != x->root()) {
                XcbReply<xcb_get_geometry_reply_t> geometry(
                    xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
                XcbReply<xcb_translate_coordinates_reply_t> origin(
                    xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, x->root(), 0, 0), nullptr));
                if (geometry && origin)
                    rootPoint = QPointF(origin->dst_x + geometry->width / 2.0, origin->dst_y + geometry->height / 2.0);
            }
            if (!rootPoint) {
                XcbReply<xcb_query_pointer_reply_t> pointer(
                    xcb_query_pointer_reply(c, xcb_query_pointer(c, x->root()), nullptr));
                if (pointer)
                    rootPoint = QPointF(pointer->root_x, pointer->root_y);
            }
        }
    }
    if (rootPoint) {
        if (ScreenPtr screen = configuration->screenContainingPoint(
                configuration->desktopPointFromRootPixel(*rootPoint)))
            return screen;
    }
    return configuration->primaryScreen();
}

bool ScreenList::isDisplayCaptured(DisplayID) { return false; }

} // namespace plat
