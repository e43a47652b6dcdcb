// typeplate: the window's numbers, the text routine and the repaint, shared by the program's
// start-up and its tests.
#ifndef TYPEPLATE_H
#define TYPEPLATE_H

// The build's configuration (see typeplate.cpp).
extern const int WINDOW_WIDTH;
extern const int WINDOW_HEIGHT;
extern const unsigned DISPLAY_MODE;
extern const char WINDOW_TITLE[];

void initScene();
void drawText(float x, float y, void *font, const char *text);
void onDisplay();

#endif
