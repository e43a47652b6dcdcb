/* <OpenGL/gl.h> as a Mac has it, for the check in tests/macos/check.sh: Apple marks OpenGL
 * deprecated, so without GL_SILENCE_DEPRECATION every call warns (and fails under
 * WARNINGS_AS_ERRORS). The declarations are the system's own <GL/gl.h>, reached past the GL/ folder
 * beside this one, which stands for the folder a Mac does not have. */
#pragma GCC system_header /* as the header it stands in for: #include_next is allowed */
#ifndef GL_SILENCE_DEPRECATION
#error "<OpenGL/gl.h> without GL_SILENCE_DEPRECATION: include \"glut_platform.h\" instead"
#else
#ifndef APPLE_LAYOUT_FORWARDING
#define APPLE_LAYOUT_FORWARDING
#define APPLE_LAYOUT_FORWARDING_GL
#endif
#include <GL/gl.h>
#ifdef APPLE_LAYOUT_FORWARDING_GL
#undef APPLE_LAYOUT_FORWARDING
#undef APPLE_LAYOUT_FORWARDING_GL
#endif
#endif
