# Read into freeglut's own project (CMAKE_PROJECT_freeglut_INCLUDE): its DLL is called
# freeglut.dll, the name MSVC and vcpkg builds give it, rather than MinGW's libfreeglut.dll.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
