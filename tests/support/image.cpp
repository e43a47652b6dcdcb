/*
 * Probes a picture by colour: it finds the matching runs along a row or column, counts matching
 * pixels or boxes them, and can save the picture. The probes read pixels through Image::at and
 * judge them with near, so they share one idea of a match.
 */
#include "image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

Rgb Image::at(int x, int y) const {
    // Three bytes a pixel, rows without padding: in an image 10 wide, (2, 1) starts at (10 + 2) *
    // 3 = 36. The caller keeps x and y inside the image.
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

bool near(Rgb seen, Rgb expected, int tolerance) {
    return std::abs(seen.r - expected.r) <= tolerance &&
           std::abs(seen.g - expected.g) <= tolerance && std::abs(seen.b - expected.b) <= tolerance;
}

std::string describe(Rgb c) {
    char text[40];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", c.r, c.g, c.b);
    return text;
}

namespace {

template <typename Probe> std::vector<double> runs(int length, Probe matches) {
    std::vector<double> centres;
    int start = -1;
    // One step past the end, where nothing matches, closes a run that touches the last pixel.
    for (int i = 0; i <= length; i++) {
        const bool in = i < length && matches(i);
        if (in && start < 0) {
            start = i;
        } else if (!in && start >= 0) {
            // Here i is the first pixel after the run: pixels 3 to 6 end at i = 7 and give (3 + 7
            // - 1) / 2 = 4.5.
            centres.push_back((start + i - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

} // namespace

std::vector<double> runsInRow(const Image &image, int y, Rgb colour, int tolerance) {
    return runs(image.width, [&](int x) { return near(image.at(x, y), colour, tolerance); });
}

std::vector<double> runsInColumn(const Image &image, int x, Rgb colour, int tolerance) {
    return runs(image.height, [&](int y) { return near(image.at(x, y), colour, tolerance); });
}

int countPixels(const Image &image, Rgb colour, int tolerance) {
    int count = 0;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            count += near(image.at(x, y), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

Box boundingBox(const Image &image, Rgb colour, int tolerance) {
    return boundingBoxIn(image, colour, 0, 0, image.width - 1, image.height - 1, tolerance);
}

Box boundingBoxIn(const Image &image, Rgb colour, int left, int bottom, int right, int top,
                  int tolerance) {
    Box box;
    // A rectangle wholly outside the image leaves the loops empty and the box at -1.
    for (int y = std::max(bottom, 0); y <= std::min(top, image.height - 1); y++) {
        for (int x = std::max(left, 0); x <= std::min(right, image.width - 1); x++) {
            if (!near(image.at(x, y), colour, tolerance)) {
                continue;
            }
            // A left of -1 means no pixel has matched yet, since x starts at 0 or above.
            if (box.left < 0) {
                box = {x, y, x, y};
            }
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.bottom = std::min(box.bottom, y);
            box.top = std::max(box.top, y);
        }
    }
    return box;
}

void savePpm(const Image &image, const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    // PPM stores the top row first, the image the bottom row, so the rows go out in reverse.
    for (int y = image.height - 1; y >= 0; y--) {
        std::fwrite(&image.rgb[static_cast<size_t>(y) * image.width * 3], 1,
                    static_cast<size_t>(image.width) * 3, file);
    }
    std::fclose(file);
}
