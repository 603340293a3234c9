#include "QLXSharedEditing/Source/Track View/Timeline/TimelinesContainerInterface.h"

TimelinesContainerInterface::~TimelinesContainerInterface() = default;
