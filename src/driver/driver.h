// The console driver's dialogue and number reader, for the programs and
// tests beside the command line (the bench, the validation, the dialogue's
// tests): the dialogue, the series reader and its hints, and how names and
// figures are shown.
#pragma once

#include "dialogue/dialogue.h"
#include "dialogue/capacity.h"
#include "messages.h"
#include "reader/series.h"
