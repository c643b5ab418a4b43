#pragma once

// Which request slots the schedule runs. The rule lives with the settings, where the
// settings check reaches it as well; the schedule's code includes it from here.
#include "settings/slots.h"
