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

# The linker. GNU ld spent ~3 s of CPU on each test executable (it reads the full symbol tables of
# the big shared libraries every one of them links); gold links the same objects in a sixth of that,
# and there are two hundred such links in a cold build. gold comes with binutils, so it is there
# wherever the compiler is. Configure with -DTESSARO_LINKER= for the compiler's default linker.
set(TESSARO_LINKER "gold" CACHE STRING "Linker for the compiler driver's -fuse-ld= (empty: its default)")
if(TESSARO_LINKER AND NOT TESSARO_FUZZ)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${TESSARO_LINKER}" TESSARO_LINKER_${TESSARO_LINKER}_WORKS)
  if(TESSARO_LINKER_${TESSARO_LINKER}_WORKS)
    add_link_options(-fuse-ld=${TESSARO_LINKER})
  else()
    message(STATUS "The linker ${TESSARO_LINKER} does not work here: using the compiler's default")
  endif()
endif()

# Unity build: the libraries' sources are compiled in batches of a few files, so the precompiled
# header is loaded and the common headers are parsed once per batch instead of once per file.
# Configure with -DTESSARO_UNITY=OFF to compile every file on its own (quicker to rebuild a single
# edited file, and what a warning about one file is easiest to read in).
option(TESSARO_UNITY "Compile the libraries' sources in batches" ON)
set(TESSARO_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch of the unity build")

# Files that define a helper (static or in an anonymous namespace) under a name that another file
# of the editor defines too: in one batch the two would clash, or worse, quietly overload each other.
# The first file of each name stays in the batches. scripts/unity-clashes.py lists such names.
set(TESSARO_UNITY_CLASHES
  algorithms/restorelib.cpp engine/engineview.cpp gpu/glwidgetretouch.cpp gui/multilinebutton.cpp
  gui/newsticker.cpp gui/popupwidget.cpp gui/popupwidgetarrow.cpp gui/yesnodialog.cpp
  io/gmicbridge.cpp io/imageopen.cpp loaders/glamourloader.cpp notices/newsdialogclassic.cpp
  panels/colorbalancewidget.cpp panels/coloringwidget.cpp panels/curveview.cpp
  panels/denoisewidget.cpp panels/effectswidget.cpp panels/fgextractwidget.cpp
  panels/glamourwidget.cpp panels/lutwidget.cpp panels/patchwidget.cpp panels/rawpresetwidget.cpp
  panels/redeyeswidget.cpp panels/tonewidget.cpp presets/finishingpresets.cpp
  presets/glamourpreset.cpp presets/lutpreset.cpp presets/presetfile.cpp presets/regionpreset.cpp
  presets/sunrayspreset.cpp presets/tuningfile.cpp render/blur.cpp render/brushstamp.cpp
  render/fxthread.cpp render/geometrycorrection.cpp render/labelpainter.cpp
  render/maskcorrectionthread.cpp render/rays.cpp render/viewscale.cpp render/vignettegrain.cpp
  shell/mainwindowinput.cpp shell/mainwindowsync.cpp shell/searchactions.cpp
  shell/tutorialpanel.cpp tools/clipart.cpp tools/cropmouse.cpp tools/fgextracttool.cpp
  tools/geometry.cpp tools/graduated.cpp tools/label.cpp tools/patch.cpp tools/radialgradient.cpp
  tools/spotremovaldraw.cpp tools/sunrays.cpp)

# Turns the unity build on for a library. Some files always compile on their own: those with the
# heavy G'MIC, dlib and OpenCV headers (one translation unit each is enough), a file-wide
# `using namespace` or per-function target options (they would reach the next file of the batch),
# per-file compile definitions, and the clashes listed above. The files are read at configure time.
# The batch files name their sources by relative paths (CMake's own unity build writes absolute
# ones), so a second clone of the tree still hits the compiler cache.
function(tessaro_unity_build target)
  if(NOT TESSARO_UNITY)
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  set(_batched)
  foreach(_src IN LISTS _sources)
    if(NOT _src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(_abs ${_src} ABSOLUTE)
    # Generated sources stay out: they may not exist yet when the batches are formed.
    string(FIND "${_abs}" "${CMAKE_BINARY_DIR}/" _in_build)
    if(NOT EXISTS ${_abs} OR _in_build EQUAL 0)
      continue()
    endif()
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR}/tessaro ${_abs})
    get_source_file_property(_defs ${_abs} COMPILE_DEFINITIONS)
    get_source_file_property(_opts ${_abs} COMPILE_OPTIONS)
    file(STRINGS ${_abs} _alone REGEX
      "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]*(gmic|dlib/|opencv)|^using namespace|__attribute__[ \t]*\\(\\([ \t]*(target|optimize)|^[ \t]*#[ \t]*pragma[ \t]+GCC")
    if(NOT _alone AND NOT _defs AND NOT _opts AND NOT _rel IN_LIST TESSARO_UNITY_CLASHES)
      list(APPEND _batched ${_abs})
    endif()
  endforeach()
  list(SORT _batched)
  set(_index 0)
  set(_count 0)
  set(_content "")
  set(_batch_files)
  set(_batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  foreach(_abs IN LISTS _batched ITEMS "")
    if(_abs)
      file(RELATIVE_PATH _rel ${_batch_dir} ${_abs})
      string(APPEND _content "#include \"${_rel}\"\n")
      # Still listed (for moc, uic and editors), compiled through its batch.
      set_source_files_properties(${_abs} PROPERTIES HEADER_FILE_ONLY ON)
      math(EXPR _count "${_count} + 1")
    endif()
    if(_count EQUAL TESSARO_UNITY_BATCH_SIZE OR (NOT _abs AND _count GREATER 0))
      set(_file ${_batch_dir}/batch_${_index}.cpp)
      # Written only when its list changes, so a re-configure rebuilds nothing else.
      file(CONFIGURE OUTPUT ${_file} CONTENT "${_content}" @ONLY)
      list(APPEND _batch_files ${_file})
      math(EXPR _index "${_index} + 1")
      set(_count 0)
      set(_content "")
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${_batch_files})
  set_source_files_properties(${_batch_files} PROPERTIES SKIP_AUTOGEN ON)
endfunction()
