#include "QLXShared/Source/QuickLook/QuickLookPanelDataSource.h"

QuickLookPanelDataSource::~QuickLookPanelDataSource() = default;
