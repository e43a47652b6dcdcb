/* A Mac has no <GL/freeglut.h>: Apple's headers are <GLUT/glut.h> and <OpenGL/...>. For the check
 * in tests/macos/check.sh this stands first on the include path in place of the system's, which
 * only this tree's own GLUT and OpenGL headers reach. */
#pragma GCC system_header /* as the header it hides: #include_next is allowed */
#ifndef APPLE_LAYOUT_FORWARDING
#error "<GL/freeglut.h> is not on a Mac: include \"glut_platform.h\" instead"
#else
#include_next <GL/freeglut.h>
#endif
