/*
 * Holds the one shared render factor, starting at its default.
 */
#include "app/renderfactor.h"

std::atomic<int> renderFactor{DefaultRenderFactor};
