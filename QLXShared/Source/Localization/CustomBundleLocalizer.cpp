#include "QLXShared/Source/Localization/CustomBundleLocalizer.h"

CustomBundleLocalizer::~CustomBundleLocalizer() = default;
