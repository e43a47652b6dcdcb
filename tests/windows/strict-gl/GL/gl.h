/* <GL/gl.h> as strict as the Windows SDK's: that one is usable only after <windows.h> (it
 * uses WINGDIAPI and APIENTRY, which <windows.h> defines), while MinGW's defines what it
 * lacks, so a source that includes <GL/gl.h> first builds with MinGW and fails with Visual
 * Studio. tests/windows/build.sh compiles every source once more with this folder first on the
 * include path. <GL/glut.h> includes <windows.h> before <GL/gl.h> on Windows. */
#pragma GCC system_header /* as the header it stands in for: #include_next is allowed */
#ifndef _WINDOWS_
#error "<GL/gl.h> without <windows.h> before it: include <GL/glut.h> instead"
#endif
#include_next <GL/gl.h>
