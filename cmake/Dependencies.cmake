# Third-party packages, found once for every target of the tree.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent PrintSupport Svg Test DBus)
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc photo xphoto dnn)
find_package(OpenMP REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(EXIV2 IMPORTED_TARGET exiv2)
# The tour asks the X server whether a compositing manager runs.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
find_package(TIFF REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(dlib REQUIRED)

find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIBRARY NAMES freeimage REQUIRED)
if(NOT TARGET FreeImage::FreeImage)
  add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
  set_target_properties(FreeImage::FreeImage PROPERTIES IMPORTED_LOCATION "${FREEIMAGE_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${FREEIMAGE_INCLUDE_DIR}")
endif()

# Debian's GmicConfig.cmake refers to these targets without defining them.
foreach(_t CImg::CImg GMicStdlib::Stdlib)
  if(NOT TARGET ${_t})
    add_library(${_t} INTERFACE IMPORTED)
  endif()
endforeach()
find_package(Gmic REQUIRED CONFIG)

set(DLIB_FACE_MODEL /usr/share/dlib/shape_predictor_68_face_landmarks.dat)
