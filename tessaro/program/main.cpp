/*
 * Settles the process environment before qMain can start any thread.
 */
#include "program/processsettings.h"
#include "program/startup.h"

int main(int argc, char *argv[])
{
    ProcessSettings::apply();
    return qMain(argc, argv);
}
