// exercises.txt, and the records of what a repaint drew.
#include "checker.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Reads the exercise table into Exercise records and puts a picture into words for people, then
// writes a Drawing to a text record and reads it back. A table line is cut at its bars, its sixth
// field again at semicolons, and each piece becomes a Picture. The record's writer and reader
// share one format and must change together: style lines come before the primitives that name them
// by number, and a glyph's bits are packed and unpacked in the same order. The readers report
// failure by returning false with a message in error.
static std::string trim(const std::string &text) {
    // The carriage return counts as a blank, so a table with CRLF line ends leaves none on its
    // last field, and its blank lines still come out empty.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// An empty part between two separators is kept, but nothing follows a final separator: "a||b"
// gives three parts, "a|b|" gives two and an empty text none. The trimmed parts let the table's
// columns be padded for alignment.
static std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) {
        parts.push_back(trim(part));
    }
    return parts;
}

// A picture's words: "start", or "keys K K*N ...", "step N", "size WxH" and "repaints N".
static Picture parsePicture(const std::string &text) {
    Picture picture;
    std::istringstream words(text);
    std::string word, mode;
    while (words >> word) {
        // One of these four words sets how the words after it are read, until the next one.
        // "start" comes before any mode, so it matches no branch and leaves the picture as
        // constructed.
        if (word == "keys" || word == "step" || word == "size" || word == "repaints") {
            mode = word;
        } else if (mode == "keys") {
            // In "X*4" the star is at index 1, so atoi reads from index 2 and gives 4; a bare "X"
            // counts as one press. The key is the word's first character.
            const auto star = word.find('*');
            picture.keys.emplace_back(
                word[0], star == std::string::npos ? 1 : std::atoi(word.c_str() + star + 1));
        } else if (mode == "step") {
            picture.steps += std::atoi(word.c_str());
        } else if (mode == "size") {
            std::sscanf(word.c_str(), "%dx%d", &picture.width, &picture.height);
        } else if (mode == "repaints") {
            picture.repaints += std::atoi(word.c_str());
        }
    }
    return picture;
}

// A line: NAME | LESSON | FILE | DIFFICULTY | KIND | PICTURE ; PICTURE ... [| POINTS]
bool readTable(const std::string &path, std::vector<Exercise> &table, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Comments and blank lines are counted too, so the number in an error message is the one
        // an editor shows.
        number++;
        line = trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> fields = split(line, '|');
        // A pack's table may give each exercise its points in a seventh field, for grading.
        if (fields.size() != 6 && fields.size() != 7) {
            error = path + ":" + std::to_string(number) + ": six fields expected (and points)";
            return false;
        }
        // The braces fill Exercise in the order of its members, so reordering those would silently
        // put strings in the wrong places. A seventh field is accepted but not stored here.
        Exercise exercise{fields[0], fields[1], fields[2], fields[3], fields[4], {}};
        for (const std::string &words : split(fields[5], ';')) {
            exercise.pictures.push_back(parsePicture(words));
        }
        table.push_back(exercise);
    }
    return true;
}

// The first of two rows with the same name wins. The pointer leads into table itself, so it holds
// only while that vector is neither grown nor destroyed; nullptr means no such name.
const Exercise *findExercise(const std::vector<Exercise> &table, const std::string &name) {
    for (const Exercise &exercise : table) {
        if (exercise.name == name) {
            return &exercise;
        }
    }
    return nullptr;
}

// "keys X*4 Y*7 step 11 size 400x200" in words: "wirebox after X × 4, Y × 7, at step 11, in
// 400 × 200".
std::string describePicture(const Exercise &exercise, const Picture &picture) {
    // The multiplication sign as its two UTF-8 bytes, written as escapes so that the result
    // doesn't depend on the source file's encoding.
    const std::string times = " \xC3\x97 ";
    std::string keys, rest;
    for (const auto &key : picture.keys) {
        keys += (keys.empty() ? " after " : ", ") + std::string(1, key.first) +
                (key.second == 1 ? "" : times + std::to_string(key.second));
    }
    if (picture.steps > 0) {
        rest += ", at step " + std::to_string(picture.steps);
    }
    if (picture.width > 0) {
        rest += ", in " + std::to_string(picture.width) + times + std::to_string(picture.height);
    }
    if (picture.repaints > 0) {
        // The first drawing isn't counted as a repaint in the table but is in the words: repaints
        // 1 reads "in its second repaint", and repaints 2 reads "in repaint 3".
        const int n = picture.repaints + 1;
        rest += n == 2 ? ", in its second repaint" : ", in repaint " + std::to_string(n);
    }
    if (keys.empty() && rest.empty()) {
        return exercise.lesson + " at the start";
    }
    // Each piece of rest begins with a comma. Without keys the first comma has nothing to follow,
    // so substr(1) drops it and ", at step 3" becomes " at step 3".
    return exercise.lesson + keys + (keys.empty() ? rest.substr(1) : rest);
}

// Fonts are numbered from 1, so font 1 is names[0] and font 7 is names[6]. Any other number gets
// the general wording instead of an index outside the array.
const char *fontName(int font) {
    const char *const names[] = {"GLUT_BITMAP_8_BY_13",        "GLUT_BITMAP_9_BY_15",
                                 "GLUT_BITMAP_TIMES_ROMAN_10", "GLUT_BITMAP_TIMES_ROMAN_24",
                                 "GLUT_BITMAP_HELVETICA_10",   "GLUT_BITMAP_HELVETICA_12",
                                 "GLUT_BITMAP_HELVETICA_18"};
    return font >= 1 && font <= 7 ? names[font - 1] : "a bitmap";
}

// These words begin the primitives' lines in the record, and readDrawing compares against the same
// spellings.
static const char *kindName(Kind kind) {
    switch (kind) {
    case Kind::Point: return "point";
    case Kind::Line: return "line";
    case Kind::Polygon: return "polygon";
    case Kind::Bitmap: return "bitmap";
    }
    return "?";
}

// Compares the ten values that a style line holds. A value added to that line must be added here
// as well, or primitives that differ in it alone would share the first one's number.
static bool sameStyle(const Style &a, const Style &b) {
    return a.flat == b.flat && a.lineWidth == b.lineWidth && a.pointSize == b.pointSize &&
           a.stippleFactor == b.stippleFactor && a.stipplePattern == b.stipplePattern &&
           a.blend == b.blend && a.blendSource == b.blendSource &&
           a.blendDestination == b.blendDestination && a.antialiased == b.antialiased &&
           a.depthTest == b.depthTest;
}

// The record, a line each:
//   window WIDTH HEIGHT [overflow]
//   background R G B                 the last clear of the colour buffer; "background none"
//   style N shade flat|smooth line W point S stipple FACTOR PATTERN blend 0|1 SOURCE
//         DESTINATION smooth 0|1 depth 0|1      (one line) a state some primitive was drawn with
//   KIND STYLE COUNT [FONT CHARACTER] then x y r g b a for each vertex; FONT and CHARACTER
//         for a bitmap alone
//   shape FONT CHARACTER LEFT BOTTOM WIDTH HEIGHT BITS   a glyph's pixels, the bits in hex,
//         rows from the bottom, each row's first pixel in the highest bit
// Positions to 1/100000 pixel, colours to 1/10000: far finer than any difference that is
// judged. A style is written once and named by its number: the ball's 800 polygons share one.
bool writeDrawing(const std::string &path, const Drawing &drawing) {
    std::FILE *out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        return false;
    }
    std::fprintf(out, "window %d %d%s\n", drawing.width, drawing.height,
                 drawing.overflow ? " overflow" : "");
    if (drawing.cleared) {
        std::fprintf(out, "background %.4f %.4f %.4f\n", drawing.clearR, drawing.clearG,
                     drawing.clearB);
    } else {
        std::fprintf(out, "background none\n");
    }
    // The first pass over the primitives writes each new style and notes in styleOf which number
    // each primitive uses. The second pass then names styles that the file has already defined,
    // which readDrawing insists on.
    std::vector<Style> styles;
    std::vector<std::size_t> styleOf;
    for (const Primitive &p : drawing.primitives) {
        // A linear search for an equal style. If none is found, n ends at styles.size(), which is
        // just the index the new style gets from push_back.
        std::size_t n = 0;
        while (n < styles.size() && !sameStyle(styles[n], p.style)) {
            n++;
        }
        if (n == styles.size()) {
            const Style &s = p.style;
            styles.push_back(s);
            std::fprintf(out,
                         "style %zu shade %s line %g point %g stipple %d %d blend %d %d %d "
                         "smooth %d depth %d\n",
                         n, s.flat ? "flat" : "smooth", s.lineWidth, s.pointSize, s.stippleFactor,
                         s.stipplePattern, s.blend ? 1 : 0, s.blendSource, s.blendDestination,
                         s.antialiased ? 1 : 0, s.depthTest ? 1 : 0);
        }
        styleOf.push_back(n);
    }
    for (std::size_t i = 0; i < drawing.primitives.size(); i++) {
        const Primitive &p = drawing.primitives[i];
        std::fprintf(out, "%s %zu %zu", kindName(p.kind), styleOf[i], p.vertices.size());
        if (p.kind == Kind::Bitmap) {
            std::fprintf(out, " %d %d", p.glyph.font, p.glyph.character);
        }
        for (const Vertex &v : p.vertices) {
            std::fprintf(out, "  %.5f %.5f %.4f %.4f %.4f %.4f", v.x, v.y, v.r, v.g, v.b, v.a);
        }
        std::fprintf(out, "\n");
    }
    for (const GlyphShape &shape : drawing.shapes) {
        std::string hex;
        for (std::size_t i = 0; i < shape.bits.size(); i += 4) {
            int digit = 0;
            for (std::size_t k = 0; k < 4; k++) {
                // The first of four pixels ends up as the digit's highest bit, and places past the
                // end count as 0. The six bits 1,0,1,1,0,1 give 1011 and 0100, so "b4".
                digit = digit * 2 + (i + k < shape.bits.size() && shape.bits[i + k] ? 1 : 0);
            }
            hex += "0123456789abcdef"[digit];
        }
        // The dash stands for a glyph without pixels, so that the line still has a last word for
        // readShape to extract.
        std::fprintf(out, "shape %d %d %d %d %d %d %s\n", shape.glyph.font, shape.glyph.character,
                     shape.left, shape.bottom, shape.width, shape.height,
                     hex.empty() ? "-" : hex.c_str());
    }
    // Buffered text may reach the disk only at the close, so a failure there also makes the result
    // false.
    return std::fclose(out) == 0;
}

static bool readStyle(std::istringstream &fields, Style &s) {
    std::string shade, line, point, stipple, blend, smooth, depth;
    int blending = 0, antialiased = 0, depthTest = 0;
    // The number after "style" has already been taken by readDrawing. The first read into shade
    // takes the label and the second replaces it with the value; the other labels are read just to
    // step over them.
    if (!(fields >> shade >> shade >> line >> s.lineWidth >> point >> s.pointSize >> stipple >>
          s.stippleFactor >> s.stipplePattern >> blend >> blending >> s.blendSource >>
          s.blendDestination >> smooth >> antialiased >> depth >> depthTest)) {
        return false;
    }
    s.flat = shade == "flat";
    s.blend = blending != 0;
    s.antialiased = antialiased != 0;
    s.depthTest = depthTest != 0;
    return true;
}

static bool readShape(std::istringstream &fields, GlyphShape &shape) {
    std::string hex;
    // Negative sizes are refused before the multiplication, since the cast to size_t would turn
    // them into huge counts. Casting first also keeps the product out of int arithmetic.
    if (!(fields >> shape.glyph.font >> shape.glyph.character >> shape.left >> shape.bottom >>
          shape.width >> shape.height >> hex) ||
        shape.width < 0 || shape.height < 0) {
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(shape.width) * shape.height;
    if (hex == "-") {
        hex.clear();
    }
    // Four pixels to a digit, rounded up: six pixels need (6 + 3) / 4 = 2 digits. Once this holds,
    // hex[i / 4] below stays within the string.
    if (hex.size() != (count + 3) / 4) {
        return false;
    }
    for (std::size_t i = 0; i < count; i++) {
        const char c = hex[i / 4];
        const int digit = c >= 'a' ? c - 'a' + 10 : c - '0';
        // Undoes writeDrawing's packing, highest bit first. For "b4" and i = 5, the digit is 4 and
        // the shift is 3 - 1 = 2, which gives 1, the sixth pixel.
        shape.bits.push_back(((digit >> (3 - i % 4)) & 1) != 0);
    }
    return true;
}

bool readDrawing(const std::string &path, Drawing &drawing, std::string &error) {
    std::ifstream in(path);
    std::string line;
    // A file that can't be opened fails here just as an empty one does, so both get the same
    // message.
    if (!std::getline(in, line)) {
        error = "no drawing in " + path;
        return false;
    }
    {
        std::istringstream fields(line);
        std::string word;
        if (!(fields >> word >> drawing.width >> drawing.height) || word != "window") {
            error = "no drawing in " + path;
            return false;
        }
        drawing.overflow = line.find("overflow") != std::string::npos;
    }
    std::vector<Style> styles;
    // Starts at 1 because the window line has already been read.
    int number = 1;
    while (std::getline(in, line)) {
        number++;
        std::istringstream fields(line);
        std::string word;
        if (!(fields >> word)) {
            continue;
        }
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (word == "background") {
            // With "background none" the word isn't a number, the extraction fails and cleared
            // becomes false; three numbers make it true.
            drawing.cleared =
                static_cast<bool>(fields >> drawing.clearR >> drawing.clearG >> drawing.clearB);
            continue;
        }
        if (word == "style") {
            Style s;
            std::size_t n = 0;
            // Styles must come numbered 0, 1, 2 and so on, so that a style's number is also its
            // index in styles.
            if (!(fields >> n) || n != styles.size() || !readStyle(fields, s)) {
                error = where + "a style that cannot be read";
                return false;
            }
            styles.push_back(s);
            continue;
        }
        if (word == "shape") {
            GlyphShape shape;
            if (!readShape(fields, shape)) {
                error = where + "a glyph's shape that cannot be read";
                return false;
            }
            drawing.shapes.push_back(shape);
            continue;
        }
        // Polygon is the starting kind, so the chain below needs no assignment for it and just
        // refuses words that are none of the four.
        Primitive p{Kind::Polygon, {}, {}, {}};
        if (word == "point") {
            p.kind = Kind::Point;
        } else if (word == "line") {
            p.kind = Kind::Line;
        } else if (word == "bitmap") {
            p.kind = Kind::Bitmap;
        } else if (word != "polygon") {
            error = where + "no primitive";
            return false;
        }
        std::size_t style = 0, count = 0;
        // A primitive may name only a style from an earlier line. The font and character are
        // extracted for a bitmap alone; for other kinds the next numbers already belong to the
        // first vertex.
        if (!(fields >> style >> count) || style >= styles.size() ||
            (p.kind == Kind::Bitmap && !(fields >> p.glyph.font >> p.glyph.character))) {
            error = where + "a primitive that cannot be read";
            return false;
        }
        p.style = styles[style];
        for (std::size_t i = 0; i < count; i++) {
            Vertex v{0, 0, 0, 0, 0, 1};
            if (!(fields >> v.x >> v.y >> v.r >> v.g >> v.b >> v.a)) {
                error = where + "a short line";
                return false;
            }
            p.vertices.push_back(v);
        }
        drawing.primitives.push_back(p);
    }
    return true;
}

// For example, folder "out", exercise "cube" and number 2 give "out/cube-2.txt", or
// "out/cube-2-again.txt" when again is set, so the two records can lie side by side.
std::string recordPath(const std::string &folder, const std::string &exercise, int number,
                       bool again) {
    return folder + "/" + exercise + "-" + std::to_string(number) + (again ? "-again" : "") +
           ".txt";
}
