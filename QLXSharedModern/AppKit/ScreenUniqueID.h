#pragma once
// Screens described by a small dictionary, the screen info, that survives a
// restart and a change of display arrangement (presets store it), and the
// connected screen that best matches such a dictionary.
//
// Screen info keys and values (a stored format):
//   kScreenInfoName         "name"          QString: humanReadableName()
//   kScreenInfoFrame        "frame"         QString: the frame in desktop points, "{{x, y}, {w, h}}"
//   kScreenInfoScreenNumber "screenNumber"  QString: uniqueID() (the stable display identifier)
//   kScreenInfoModelNumber  "modelNumber"   quint32: the display's model number
//   kScreenInfoSerialNumber "serialNumber"  quint32: its serial number (0 when it reports none)
//   kScreenInfoVendorNumber "vendorNumber"  quint32: its vendor number
//
// Model, serial and vendor numbers come from the monitor's EDID through the
// screen list: the vendor's three-letter code packed as EDID stores it, the
// product code and the serial number; 0 for a monitor without EDID.
//
// Threads: main thread only (screen lists are main-thread state of the
// desktop).
#include "QLXSharedModernExport.h"

#include "Platform/Display/Screen.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <optional>
#include <vector>

QLXSHAREDMODERN_EXPORT extern const QString kScreenInfoName;
QLXSHAREDMODERN_EXPORT extern const QString kScreenInfoFrame;
QLXSHAREDMODERN_EXPORT extern const QString kScreenInfoScreenNumber;
QLXSHAREDMODERN_EXPORT extern const QString kScreenInfoModelNumber;
QLXSHAREDMODERN_EXPORT extern const QString kScreenInfoSerialNumber;
QLXSHAREDMODERN_EXPORT extern const QString kScreenInfoVendorNumber;

namespace ScreenUniqueID {

// What the matching looks at for one connected screen.
struct ScreenFacts
{
    plat::ScreenPtr screen;
    QString humanReadableName;
    std::uint32_t modelNumber = 0;
    std::uint32_t serialNumber = 0;
    std::uint32_t vendorNumber = 0;
};

// The decimal text of the screen's display identifier.
QLXSHAREDMODERN_EXPORT QString uniqueID(const plat::Screen &screen);
// The frame with its origin at (0, 0).
QLXSHAREDMODERN_EXPORT QRectF zeroedScreenFrame(const plat::Screen &screen);
QLXSHAREDMODERN_EXPORT std::uint32_t modelNumber(const plat::Screen &screen);
QLXSHAREDMODERN_EXPORT std::uint32_t serialNumber(const plat::Screen &screen);
QLXSHAREDMODERN_EXPORT std::uint32_t vendorNumber(const plat::Screen &screen);
// The desktop's human-readable name of the screen (its colour profile's
// description, as screen descriptions show it), else its display name.
QLXSHAREDMODERN_EXPORT QString humanReadableName(const plat::Screen &screen);
// All six entries.
QLXSHAREDMODERN_EXPORT QVariantMap screenInfo(const plat::Screen &screen);

// The facts of every connected screen, in the desktop's screen order.
QLXSHAREDMODERN_EXPORT std::vector<ScreenFacts> connectedScreens();

// The first connected screen whose uniqueID() is the text; null when none.
QLXSHAREDMODERN_EXPORT plat::ScreenPtr screenFromUniqueID(const QString &uniqueID);
// Whether a connected screen's uniqueID() is the info's "screenNumber".
QLXSHAREDMODERN_EXPORT bool isScreenAvailable(const QVariantMap &info);
// The connected screen that best matches the info: by identifier; else by
// model and vendor (a matching non-zero serial at once; one candidate); else
// among the candidates with the stored name, the only one or the one
// overlapping the stored frame most (strictly positive, first wins ties).
QLXSHAREDMODERN_EXPORT plat::ScreenPtr screenFromInfo(const QVariantMap &info);
// The same among given screens.
QLXSHAREDMODERN_EXPORT plat::ScreenPtr screenFromInfo(const QVariantMap &info, const std::vector<ScreenFacts> &screens);

// "{{x, y}, {w, h}}" and back (nullopt for text of another form).
QLXSHAREDMODERN_EXPORT QString stringFromRect(const QRectF &rect);
QLXSHAREDMODERN_EXPORT std::optional<QRectF> rectFromString(const QString &text);

// The EDID vendor number of a three-letter code ("DEL" …); nullopt for other text.
QLXSHAREDMODERN_EXPORT std::optional<std::uint32_t> vendorNumberOfCode(const QString &code);

} // namespace ScreenUniqueID
