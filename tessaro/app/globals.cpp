/*
 * Defines the editor's process-wide values once, with their start-up defaults.
 */
#include "app/globals.h"


float dpiFactor = 1.0f;
QWidget *mainWindowInstance = nullptr;
