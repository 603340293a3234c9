#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/Logging/ErrorLine.h"

#include <iostream>

void WriteErrorLine(const std::string &text)
{
    const std::string line = text + '\n';
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr.flush();
}
