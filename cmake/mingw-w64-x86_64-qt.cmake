# The window's cross build, chained behind the toolchain file of Qt for Windows
# (tools/qt-mingw): the MinGW-w64 settings of the Qt-free build, but linked against Qt's
# DLLs, so the MinGW runtime is a DLL too and goes beside the program with them.
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake")
set(CMAKE_EXE_LINKER_FLAGS_INIT "")
