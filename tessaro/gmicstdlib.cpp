/*
 * Runs the one-time decompression in the G'MIC library and turns any exception from it into a
 * logged warning.
 */
#include "gmicstdlib.h"

#include <QDebug>

#include <gmic.h>

#include "logcolors.h"

void decompressGmicStdlib()
{
    try {
        gmic::decompress_stdlib();
    } catch (const gmic_exception &e) {
        qWarning().noquote() << LogColor::Warning << "GMIC error" << e.what();
    } catch (...) {
        qWarning().noquote() << LogColor::Warning << "GMIC error";
    }
}
