#include "QLXShared/Source/Logging/MainBundleInfo.h"

#include "Platform/Bundle/Bundle.h"

QString MainBundleInfo::infoPlistPath() { return plat::Bundle::main().infoFilePath(); }

QVariantMap MainBundleInfo::infoDictionary() { return plat::Bundle::main().infoDictionary(); }
