#include "QLXShared/Source/Categories/StringResourceExpansion.h"

#include "QLXShared/Source/Categories/StringAdditions.h"

#include "Platform/Bundle/Bundle.h"

namespace StringResourceExpansion {

QString resourceFolderPath() { return plat::Bundle::main().resourcePath(); }

std::optional<QString> expandResourceToken(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return StringAdditions::stringByReplacingOccurrencesOfRegex(text, QStringLiteral("%RESOURCE%"),
                                                                resourceFolderPath());
}

} // namespace StringResourceExpansion
