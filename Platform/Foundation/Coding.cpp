#include "Platform/Foundation/Coding.h"

namespace plat {

Coding::~Coding() = default;

CodingPtr Coding::awakeAfterDecoding(KeyedUnarchiver &) { return nullptr; }

} // namespace plat
