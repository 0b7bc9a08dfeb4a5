#include "notices/noticescheduler.h"

NoticeScheduler *NoticeScheduler::instance()
{
    static NoticeScheduler scheduler;
    return &scheduler;
}
