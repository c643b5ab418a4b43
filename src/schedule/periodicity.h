#pragma once

// The periodicities of a request slot. They live with the settings, whose window offers
// them; the schedule's code includes them from here.
#include "settings/periodicity.h"
