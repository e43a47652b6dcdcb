// Pictures read back from a window, and the probes the tests make on them.
#ifndef TESTS_IMAGE_H
#define TESTS_IMAGE_H

#include <string>
#include <vector>

struct Rgb {
    int r, g, b;
};

// Rows run from the bottom of the window up, as in OpenGL: (0, 0) is the lower-left pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    Rgb at(int x, int y) const;
};

// True where each channel is within tolerance of the expected colour.
bool near(Rgb seen, Rgb expected, int tolerance = 8);
std::string describe(Rgb c);

// The centres of the runs of pixels in row y (or column x) that are close to the colour.
std::vector<double> runsInRow(const Image &image, int y, Rgb colour, int tolerance = 8);
std::vector<double> runsInColumn(const Image &image, int x, Rgb colour, int tolerance = 8);

// How many pixels of the image are close to the colour.
int countPixels(const Image &image, Rgb colour, int tolerance = 8);

// Bounding box of the pixels close to the colour; all -1 when there are none.
struct Box {
    int left = -1, bottom = -1, right = -1, top = -1;
};
Box boundingBox(const Image &image, Rgb colour, int tolerance = 8);
// The same within the rectangle left..right, bottom..top (inclusive, cut to the image).
Box boundingBoxIn(const Image &image, Rgb colour, int left, int bottom, int right, int top,
                  int tolerance = 8);

// Writes the image as a PNG-convertible PPM file, for a look when a probe fails.
void savePpm(const Image &image, const std::string &path);

#endif
