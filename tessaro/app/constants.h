#pragma once
// Names shared across the editor.

#define APP_NAME "Tessaro"
#define ORGANIZATION_NAME "Kelvor Software"
#define SETTINGS_FILE "settings.conf"
#define ERROR_LOG_FILE "err.log"
#define LANG_FILE_PREFIX "lang/lang_"
#define GPU_BLACKLIST_FILE "blgpu.csv"
