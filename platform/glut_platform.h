// GLUT and OpenGL, from wherever the platform keeps them. Every program includes this header
// and no GL header of its own.
//
// macOS: Apple's GLUT framework, whose headers are <GLUT/glut.h> and <OpenGL/gl.h>. Apple
// marks OpenGL and GLUT deprecated, so every call would warn (and fail to build under
// WARNINGS_AS_ERRORS) unless GL_SILENCE_DEPRECATION comes before its headers.
// Elsewhere: freeglut's <GL/glut.h>, which on Windows includes <windows.h> before <GL/gl.h>,
// as the Windows SDK's gl.h needs.
#ifndef GLUT_PLATFORM_H
#define GLUT_PLATFORM_H

#ifdef __APPLE__
#ifndef GL_SILENCE_DEPRECATION
#define GL_SILENCE_DEPRECATION
#endif
#include <GLUT/glut.h>
#else
#include <GL/glut.h>
#endif

#endif
