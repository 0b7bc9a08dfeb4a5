#pragma once
// Moved to the panels; kept so older includes still build.
#include "panels/debugwidget.h"
