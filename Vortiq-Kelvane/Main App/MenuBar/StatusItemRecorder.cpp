#include "MenuBar/StatusItemRecorder.h"

StatusItemRecorder::~StatusItemRecorder() = default;
