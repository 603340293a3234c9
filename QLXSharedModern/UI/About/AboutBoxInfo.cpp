#include "QLXSharedModern/UI/About/AboutBoxInfo.h"

AboutBoxInfo::~AboutBoxInfo() = default;
