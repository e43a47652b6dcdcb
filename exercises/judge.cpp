// The comparison of two drawings, and what to say about the difference.
//
// First as lists: the same primitives in the same order, every vertex within 0.01 pixel and
// every colour within 1/500 of the lesson's. Right answers written another way differ from the
// lesson by float rounding, a thousandth of a pixel or less; real mistakes by a pixel or more.
//
// Where the lists differ (another GL may hand a quad back as two triangles, split either way;
// a right answer may draw the same shapes in another order), both drawings are filled in by
// the checker's own rasterizer, 16 samples a pixel at the same places on every machine, and
// compared as pictures. The samples sit off the pixel grid by odd fractions, so the lines the
// lessons put exactly on pixel edges never fall on one.
#include "checker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

const int SAMPLES = 4;          // a side: 4 x 4 samples a pixel
const double OFFSET_X = 0.0173; // pixels: the sample grid's offset from the pixel grid
const double OFFSET_Y = 0.0291;
const double PLACE_TOLERANCE = 0.01; // pixels
const double COLOUR_TOLERANCE = 0.002;
const double SAME_AREA = 0.5; // square pixels: less than this differs in the two pictures

// Whose drawing the student's is compared with: "the lesson's" or "the solution's".
std::string whose = "the lesson's";

struct Sampled {
    int width = 0, height = 0; // in samples
    std::vector<int> colour;   // packed 8-bit RGB, or -1 where nothing is drawn
};

int pack(double r, double g, double b) {
    auto byte = [](double c) {
        return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
    };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

struct Point {
    double x, y;
};

// Fills a polygon (any winding, convex or not: the crossing rule) with one colour.
void fill(Sampled &picture, const std::vector<Point> &corners, int colour) {
    double left = 1e300, right = -1e300, bottom = 1e300, top = -1e300;
    for (const Point &p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    const auto first = [](double v, double offset) {
        return static_cast<int>(std::ceil((v - offset) * SAMPLES - 0.5));
    };
    const int i0 = std::max(0, first(left, OFFSET_X));
    const int i1 = std::min(picture.width - 1, first(right, OFFSET_X));
    const int j0 = std::max(0, first(bottom, OFFSET_Y));
    const int j1 = std::min(picture.height - 1, first(top, OFFSET_Y));
    for (int j = j0; j <= j1; j++) {
        const double y = (j + 0.5) / SAMPLES + OFFSET_Y;
        for (int i = i0; i <= i1; i++) {
            const double x = (i + 0.5) / SAMPLES + OFFSET_X;
            bool inside = false;
            for (std::size_t k = 0, l = corners.size() - 1; k < corners.size(); l = k++) {
                const Point &a = corners[k], &b = corners[l];
                if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
                    inside = !inside;
                }
            }
            if (inside) {
                picture.colour[static_cast<std::size_t>(j) * picture.width + i] = colour;
            }
        }
    }
}

// The drawing as a picture, each vertex first moved by TRANSFORM.
template <typename Transform> Sampled render(const Drawing &drawing, Transform transform) {
    Sampled picture;
    picture.width = drawing.width * SAMPLES;
    picture.height = drawing.height * SAMPLES;
    picture.colour.assign(static_cast<std::size_t>(picture.width) * picture.height, -1);
    for (const Primitive &p : drawing.primitives) {
        // Flat shading gives a triangle the colour of its last vertex, as OpenGL's provoking
        // vertex; smooth shading is taken at its mean, which is what matters for a verdict.
        double r = 0, g = 0, b = 0;
        std::vector<Point> at;
        const double n = static_cast<double>(p.vertices.size());
        for (const Vertex &v : p.vertices) {
            r += v.r / n;
            g += v.g / n;
            b += v.b / n;
            at.push_back(transform(Point{v.x, v.y}));
        }
        if (p.style.flat && !p.vertices.empty()) {
            const Vertex &last = p.vertices.back();
            r = last.r;
            g = last.g;
            b = last.b;
        }
        const int colour = pack(r, g, b);
        if (p.kind == Kind::Polygon && at.size() >= 3) {
            fill(picture, at, colour);
        } else if (p.kind == Kind::Line && at.size() == 2) {
            // A line one pixel wide: the rectangle half a pixel either side of it.
            const double dx = at[1].x - at[0].x, dy = at[1].y - at[0].y;
            const double length = std::hypot(dx, dy);
            if (length > 0) {
                const double nx = -dy / length * 0.5, ny = dx / length * 0.5;
                fill(picture,
                     {{at[0].x + nx, at[0].y + ny},
                      {at[1].x + nx, at[1].y + ny},
                      {at[1].x - nx, at[1].y - ny},
                      {at[0].x - nx, at[0].y - ny}},
                     colour);
            }
        } else if (!at.empty()) {
            // A point, or a glyph's raster position: feedback gives its place, not its shape;
            // a square of 3 pixels stands for it.
            const double size = p.kind == Kind::Bitmap ? 3 : 1;
            fill(picture,
                 {{at[0].x, at[0].y},
                  {at[0].x + size, at[0].y},
                  {at[0].x + size, at[0].y + size},
                  {at[0].x, at[0].y + size}},
                 colour);
        }
    }
    return picture;
}

Sampled render(const Drawing &drawing) {
    return render(drawing, [](Point p) { return p; });
}

// Square pixels where the two pictures differ: in colour, or (SHAPE) in being drawn at all.
double differingArea(const Sampled &a, const Sampled &b, bool shape = false) {
    long count = 0;
    for (std::size_t i = 0; i < a.colour.size(); i++) {
        count += shape ? (a.colour[i] < 0) != (b.colour[i] < 0) : a.colour[i] != b.colour[i];
    }
    return static_cast<double>(count) / (SAMPLES * SAMPLES);
}

double drawnArea(const Sampled &a) {
    return static_cast<double>(
               std::count_if(a.colour.begin(), a.colour.end(), [](int c) { return c >= 0; })) /
           (SAMPLES * SAMPLES);
}

// Square pixels drawn in A and not in B.
double onlyIn(const Sampled &a, const Sampled &b) {
    long count = 0;
    for (std::size_t i = 0; i < a.colour.size(); i++) {
        count += a.colour[i] >= 0 && b.colour[i] < 0;
    }
    return static_cast<double>(count) / (SAMPLES * SAMPLES);
}

bool sameVertex(const Vertex &a, const Vertex &b) {
    return std::fabs(a.x - b.x) <= PLACE_TOLERANCE && std::fabs(a.y - b.y) <= PLACE_TOLERANCE &&
           std::fabs(a.r - b.r) <= COLOUR_TOLERANCE && std::fabs(a.g - b.g) <= COLOUR_TOLERANCE &&
           std::fabs(a.b - b.b) <= COLOUR_TOLERANCE;
}

// A polygon may start at any of its corners: compare from the one the other starts at.
bool samePrimitive(const Primitive &a, const Primitive &b) {
    if (a.kind != b.kind || a.vertices.size() != b.vertices.size()) {
        return false;
    }
    const std::size_t n = a.vertices.size();
    const std::size_t starts = a.kind == Kind::Polygon ? n : 1;
    for (std::size_t s = 0; s < starts; s++) {
        bool same = true;
        for (std::size_t k = 0; k < n && same; k++) {
            same = sameVertex(a.vertices[k], b.vertices[(k + s) % n]);
        }
        if (same) {
            return true;
        }
    }
    return false;
}

bool sameList(const Drawing &a, const Drawing &b) {
    if (a.primitives.size() != b.primitives.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.primitives.size(); i++) {
        if (!samePrimitive(a.primitives[i], b.primitives[i])) {
            return false;
        }
    }
    return true;
}

Drawing withoutPolygons(const Drawing &d) {
    Drawing rest = d;
    rest.primitives.clear();
    for (const Primitive &p : d.primitives) {
        if (p.kind != Kind::Polygon) {
            rest.primitives.push_back(p);
        }
    }
    return rest;
}

std::string number(double value, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Where the same kinds of primitives are drawn, the first that is not the lesson's.
std::string firstDifference(const Drawing &expected, const Drawing &seen) {
    const std::size_t n = std::min(expected.primitives.size(), seen.primitives.size());
    const char *names[4] = {"point", "line", "polygon", "glyph"};
    for (std::size_t i = 0; i < n; i++) {
        const Primitive &a = expected.primitives[i], &b = seen.primitives[i];
        if (a.kind != b.kind) {
            return "";
        }
        if (!samePrimitive(a, b) && !a.vertices.empty() && !b.vertices.empty()) {
            const Vertex &u = a.vertices[0], &v = b.vertices[0];
            return ". The first that differs is " + std::string(names[static_cast<int>(a.kind)]) +
                   " " + std::to_string(i + 1) + ": " + whose + " starts at (" + number(u.x) +
                   ", " + number(u.y) + "), yours at (" + number(v.x) + ", " + number(v.y) +
                   "), in pixels from the bottom-left corner";
        }
    }
    return "";
}

// The box around everything drawn inside the window, in pixels.
struct Box {
    double left = 1e300, right = -1e300, bottom = 1e300, top = -1e300;
    bool empty() const {
        return left > right;
    }
    double width() const {
        return right - left;
    }
    double height() const {
        return top - bottom;
    }
    double cx() const {
        return (left + right) / 2;
    }
    double cy() const {
        return (bottom + top) / 2;
    }
};

Box boxOf(const Drawing &d) {
    Box box;
    for (const Primitive &p : d.primitives) {
        for (const Vertex &v : p.vertices) {
            const double x = std::clamp(v.x, 0.0, static_cast<double>(d.width));
            const double y = std::clamp(v.y, 0.0, static_cast<double>(d.height));
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.bottom = std::min(box.bottom, y);
            box.top = std::max(box.top, y);
        }
    }
    return box;
}

std::string counts(const Drawing &d) {
    int n[4] = {0, 0, 0, 0};
    for (const Primitive &p : d.primitives) {
        n[static_cast<int>(p.kind)]++;
    }
    const char *names[4] = {"points", "lines", "polygons", "glyphs"};
    std::string text;
    for (int k = 0; k < 4; k++) {
        if (n[k] > 0) {
            text += (text.empty() ? "" : ", ") + std::to_string(n[k]) + " " + names[k];
        }
    }
    return text.empty() ? "nothing" : text;
}

std::string colourName(int colour) {
    if (colour < 0) {
        return "nothing (the background)";
    }
    const double r = (colour >> 16) / 255.0, g = ((colour >> 8) & 255) / 255.0,
                 b = (colour & 255) / 255.0;
    return "(" + number(r, 2) + ", " + number(g, 2) + ", " + number(b, 2) + ")";
}

// Left: the lesson's picture; middle: the student's; right: where they differ, in red.
void writeSheet(const std::string &path, const Sampled &expected, const Sampled &seen, int width,
                int height) {
    const int gap = 6;
    const int sheetWidth = width * 3 + gap * 2;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(sheetWidth) * height * 3, 48);
    auto put = [&](int x, int row, int colour) {
        unsigned char *at = &rgb[(static_cast<std::size_t>(row) * sheetWidth + x) * 3];
        at[0] = static_cast<unsigned char>(colour >> 16);
        at[1] = static_cast<unsigned char>(colour >> 8);
        at[2] = static_cast<unsigned char>(colour);
    };
    for (int row = 0; row < height; row++) {
        const int y = height - 1 - row;
        for (int x = 0; x < width; x++) {
            const std::size_t sample =
                (static_cast<std::size_t>(y) * SAMPLES + 1) * expected.width + x * SAMPLES + 1;
            put(x, row, std::max(expected.colour[sample], 0));
            put(width + gap + x, row, std::max(seen.colour[sample], 0));
            bool differs = false, drawn = false;
            for (int j = 0; j < SAMPLES; j++) {
                for (int i = 0; i < SAMPLES; i++) {
                    const std::size_t s =
                        (static_cast<std::size_t>(y) * SAMPLES + j) * expected.width + x * SAMPLES +
                        i;
                    differs = differs || expected.colour[s] != seen.colour[s];
                    drawn = drawn || expected.colour[s] >= 0 || seen.colour[s] >= 0;
                }
            }
            put(2 * (width + gap) + x, row, differs ? 0xFF2020 : drawn ? 0x505050 : 0);
        }
    }
    writePng(path, sheetWidth, height, rgb);
}

} // namespace

PictureResult comparePicture(const Drawing &expected, const Drawing &seen,
                             const std::string &sheetPath, const std::string &reference) {
    whose = reference;
    PictureResult result;
    if (seen.width != expected.width || seen.height != expected.height) {
        result.finding = Finding::Other;
        result.what = "your window is " + std::to_string(seen.width) + " x " +
                      std::to_string(seen.height) + " pixels, " + whose + " " +
                      std::to_string(expected.width) + " x " + std::to_string(expected.height);
        return result;
    }
    if (seen.overflow) {
        result.finding = Finding::Extra;
        result.what = "yours draws more than the checker can hold (millions of values): a loop "
                      "that does not end where it should?";
        return result;
    }
    const Sampled want = render(expected);
    const Sampled got = render(seen);
    writeSheet(sheetPath, want, got, expected.width, expected.height);
    if (sameList(expected, seen)) {
        return result;
    }
    const double area = differingArea(want, got);
    if (area < SAME_AREA) {
        // A line is a line on every GL, while a GL may hand a polygon back split another way:
        // the lines must be the lesson's, one for one, and the polygons cover the same.
        if (sameList(withoutPolygons(expected), withoutPolygons(seen))) {
            result.what = "the same picture, drawn another way";
            return result;
        }
        result.finding = Finding::Symmetric;
        result.what = "the picture looks the same, but its lines are not " + whose +
                      ": each lies where another of them lies, as when a shape is turned onto "
                      "itself (a quarter or half turn too many?)";
        return result;
    }

    const std::string yours = counts(seen), theirs = counts(expected);
    const std::string tally =
        yours == theirs ? "" : " (yours: " + yours + "; " + whose + ": " + theirs + ")";
    const double drawn = std::max(drawnArea(want), 1.0);
    if (seen.primitives.empty() || drawnArea(got) == 0) {
        result.finding = Finding::Nothing;
        result.what = "yours draws nothing in the window" + tally;
        return result;
    }
    if (differingArea(want, got, true) < SAME_AREA) {
        // The same shapes: find the colour that differs most.
        std::map<std::pair<int, int>, long> pairs;
        for (std::size_t i = 0; i < want.colour.size(); i++) {
            if (want.colour[i] != got.colour[i]) {
                pairs[{want.colour[i], got.colour[i]}]++;
            }
        }
        const auto most = std::max_element(pairs.begin(), pairs.end(),
                                           [](auto &a, auto &b) { return a.second < b.second; });
        result.finding = Finding::Colour;
        result.what = "the shapes are right, a colour is not: " + number(area, 0) +
                      " square pixels that " + whose.substr(0, whose.size() - 2) + " draws in " +
                      colourName(most->first.first) + " are " + colourName(most->first.second) +
                      " in yours";
        return result;
    }

    const Box a = boxOf(expected), b = boxOf(seen);
    const double dl = b.left - a.left, dr = b.right - a.right, db = b.bottom - a.bottom,
                 dt = b.top - a.top;
    const double worst = std::max({std::fabs(dl), std::fabs(dr), std::fabs(db), std::fabs(dt)});
    auto sizes = [&]() {
        std::string text;
        auto part = [&](double d, const char *more, const char *less) {
            if (std::fabs(d) >= 0.05) {
                text += (text.empty() ? "" : ", ") + number(std::fabs(d)) + " pixels " +
                        (d > 0 ? more : less);
            }
        };
        part(b.width() - a.width(), "wider", "narrower");
        part(b.height() - a.height(), "taller", "shorter");
        part(b.cx() - a.cx(), "further right", "further left");
        part(b.cy() - a.cy(), "further up", "further down");
        return text.empty() ? std::string("the same box") : text;
    };
    if (!a.empty() && !b.empty()) {
        auto matches = [&](auto transform) {
            const Sampled moved = render(expected, transform);
            return differingArea(moved, got, true) <= std::max(SAME_AREA, 0.02 * drawn);
        };
        // The lesson's box laid onto yours: a picture that is the lesson's moved or scaled.
        const double kx = a.width() > 0 ? b.width() / a.width() : 1;
        const double ky = a.height() > 0 ? b.height() / a.height() : 1;
        const bool mapped = matches([&](Point p) {
            return Point{b.cx() + (p.x - a.cx()) * kx, b.cy() + (p.y - a.cy()) * ky};
        });
        if (mapped && worst <= 1.5 && yours == theirs) {
            result.finding = Finding::Nearly;
            result.what = "yours is " + sizes() + " than " + whose;
            return result;
        }
        if (matches([&](Point p) { return Point{2 * a.cx() - p.x, p.y}; })) {
            result.finding = Finding::Mirrored;
            result.what = "yours is " + whose + " picture mirrored left to right";
            return result;
        }
        if (matches([&](Point p) { return Point{p.x, 2 * a.cy() - p.y}; })) {
            result.finding = Finding::Mirrored;
            result.what = "yours is " + whose + " picture mirrored top to bottom";
            return result;
        }
        if (mapped && std::fabs(kx - 1) < 0.01 && std::fabs(ky - 1) < 0.01) {
            const double sx = b.cx() - a.cx(), sy = b.cy() - a.cy();
            result.finding = Finding::Shifted;
            result.what = "yours is " + whose + " picture moved " + number(std::fabs(sx)) +
                          " pixels " + (sx >= 0 ? "right" : "left") + " and " +
                          number(std::fabs(sy)) + " pixels " + (sy >= 0 ? "up" : "down");
            return result;
        }
        if (mapped) {
            result.finding = Finding::Scaled;
            result.what = "yours is " + whose + " picture scaled by " + number(kx, 2) +
                          " across and " + number(ky, 2) + " up (" + sizes() + ")";
            return result;
        }
    }
    const double missing = onlyIn(want, got), extra = onlyIn(got, want);
    if (extra < SAME_AREA && missing >= SAME_AREA) {
        result.finding = Finding::Missing;
        result.what = "part of " + whose + " picture is missing from yours: " + number(missing, 0) +
                      " square pixels" + tally;
    } else if (missing < SAME_AREA && extra >= SAME_AREA) {
        result.finding = Finding::Extra;
        result.what = "yours draws more than " + whose + ": " + number(extra, 0) +
                      " square pixels where " + whose + " draws nothing" + tally;
    } else {
        result.finding = Finding::Other;
        const std::string box = sizes();
        result.what = number(area, 0) + " square pixels differ" +
                      (box == "the same box" ? "" : "; yours is " + box + " than " + whose) +
                      tally + firstDifference(expected, seen);
    }
    return result;
}
