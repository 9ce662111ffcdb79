# Third-party libraries, each as an imported or interface target; their headers are
# treated as system headers so that our warning flags apply to our code only.

find_package(DCMTK CONFIG REQUIRED)
add_library(velmora_dcmtk INTERFACE)
target_link_libraries(velmora_dcmtk INTERFACE
  DCMTK::dcmdata DCMTK::dcmimgle DCMTK::dcmimage DCMTK::dcmjpeg DCMTK::dcmjpls DCMTK::dcmsr DCMTK::ofstd DCMTK::oflog)

find_package(OpenCV REQUIRED COMPONENTS core imgproc)
add_library(velmora_opencv INTERFACE)
target_include_directories(velmora_opencv SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(velmora_opencv INTERFACE opencv_core opencv_imgproc)

find_package(CURL REQUIRED)
# Picture files, read and written without a window toolkit.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(GIF REQUIRED)
# The deflated transfer syntax is inflated by our own bounded reader.
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
pkg_check_modules(OPENJPEG REQUIRED IMPORTED_TARGET libopenjp2)
# ZIP archives opened as folders.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# The drawing library under wxWidgets on GTK 3: the view keeps its picture in the display's memory.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
find_package(GTest REQUIRED)

# wxWidgets through wx-config: one interface target per set of libraries.
find_program(WX_CONFIG wx-config REQUIRED)
# With an empty `libs`, only the compile flags (headers and their definitions), nothing linked.
function(velmora_wx_target target libs)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags OUTPUT_VARIABLE cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(ldflags "")
  if(libs)
    execute_process(COMMAND ${WX_CONFIG} --libs ${libs} OUTPUT_VARIABLE ldflags OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  separate_arguments(cxxflags UNIX_COMMAND "${cxxflags}")
  separate_arguments(ldflags UNIX_COMMAND "${ldflags}")
  add_library(${target} INTERFACE)
  foreach(flag IN LISTS cxxflags)
    if(flag MATCHES "^-I(.*)")
      target_include_directories(${target} SYSTEM INTERFACE ${CMAKE_MATCH_1})
    else()
      target_compile_options(${target} INTERFACE ${flag})
    endif()
  endforeach()
  target_link_libraries(${target} INTERFACE ${ldflags})
endfunction()
# The core uses wx's headers of constants only (key codes), the settings adapter wxBase; the GUI gets
# the windowing libraries.
velmora_wx_target(velmora_wx_headers "")
velmora_wx_target(velmora_wx_base "base")
velmora_wx_target(velmora_wx_gui "base,core,aui,adv,html,xml")
