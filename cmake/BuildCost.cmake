# What keeps a cold build of the tree short: precompiled Qt and standard headers, and small debug
# information where only a backtrace is ever read from it.
option(TESSARO_PCH "Precompile the common Qt and standard headers" ON)

# Headers that most of the editor's translation units include; parsing them dominated compile time.
# Only system headers: a project header here would rebuild everything whenever it changes.
set(TESSARO_PCH_HEADERS
  <algorithm> <cmath> <cstring> <functional> <memory> <vector>
  <QApplication> <QColor> <QDebug> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QGridLayout>
  <QImage> <QJsonDocument> <QJsonObject> <QLabel> <QMessageBox> <QMouseEvent> <QMutex> <QPainter>
  <QPainterPath> <QPushButton> <QScrollBar> <QSettings> <QString> <QThread> <QTimer> <QWidget>)

function(tessaro_precompile_headers target)
  if(TESSARO_PCH)
    target_precompile_headers(${target} PRIVATE ${TESSARO_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# Line tables only (function names and lines of a backtrace): a tenth of the full debug information
# to write and link. The editor's and the print program's code and the tests get them; configure with
# -DTESSARO_SMALL_DEBUG_INFO=OFF to inspect variables in a debugger.
option(TESSARO_SMALL_DEBUG_INFO "Line tables only as debug information" ON)
function(tessaro_small_debug_info target)
  if(TESSARO_SMALL_DEBUG_INFO)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
  endif()
endfunction()
