/* <GLUT/glut.h> as a Mac has it, for the check in tests/macos/check.sh: Apple's GLUT framework, as
 * deprecated as its OpenGL, so without GL_SILENCE_DEPRECATION every call warns (and fails
 * under WARNINGS_AS_ERRORS). The declarations are the system's own <GL/glut.h>, reached past
 * the GL/ folder beside this one; with __APPLE__ defined it takes GL and GLU from
 * <OpenGL/gl.h> and <OpenGL/glu.h>, which are this tree's too. */
#pragma GCC system_header /* as the header it stands in for: #include_next is allowed */
#ifndef GL_SILENCE_DEPRECATION
#error "<GLUT/glut.h> without GL_SILENCE_DEPRECATION: include \"glut_platform.h\" instead"
#else
#ifndef APPLE_LAYOUT_FORWARDING
#define APPLE_LAYOUT_FORWARDING
#define APPLE_LAYOUT_FORWARDING_GLUT
#endif
#include <GL/glut.h>
#ifdef APPLE_LAYOUT_FORWARDING_GLUT
#undef APPLE_LAYOUT_FORWARDING
#undef APPLE_LAYOUT_FORWARDING_GLUT
#endif
#endif
