// exercises.txt, and the records of what a repaint drew.
#include "checker.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

static std::string trim(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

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
        if (word == "keys" || word == "step" || word == "size" || word == "repaints") {
            mode = word;
        } else if (mode == "keys") {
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

// A line: NAME | LESSON | FILE | DIFFICULTY | KIND | PICTURE ; PICTURE ...
bool readTable(const std::string &path, std::vector<Exercise> &table, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        line = trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> fields = split(line, '|');
        if (fields.size() != 6) {
            error = path + ":" + std::to_string(number) + ": six fields expected";
            return false;
        }
        Exercise exercise{fields[0], fields[1], fields[2], fields[3], fields[4], {}};
        for (const std::string &words : split(fields[5], ';')) {
            exercise.pictures.push_back(parsePicture(words));
        }
        table.push_back(exercise);
    }
    return true;
}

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
        const int n = picture.repaints + 1;
        rest += n == 2 ? ", in its second repaint" : ", in repaint " + std::to_string(n);
    }
    if (keys.empty() && rest.empty()) {
        return exercise.lesson + " at the start";
    }
    return exercise.lesson + keys + (keys.empty() ? rest.substr(1) : rest);
}

static const char *kindName(Kind kind) {
    switch (kind) {
    case Kind::Point: return "point";
    case Kind::Line: return "line";
    case Kind::Polygon: return "polygon";
    case Kind::Bitmap: return "bitmap";
    }
    return "?";
}

// One primitive a line: its kind, its number of vertices, then x y r g b for each. Positions
// to 1/100000 pixel, colours to 1/10000: far finer than any difference that is judged.
bool writeDrawing(const std::string &path, const Drawing &drawing) {
    std::FILE *out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        return false;
    }
    std::fprintf(out, "window %d %d%s%s\n", drawing.width, drawing.height,
                 !drawing.primitives.empty() && drawing.primitives[0].style.flat ? " flat" : "",
                 drawing.overflow ? " overflow" : "");
    for (const Primitive &p : drawing.primitives) {
        std::fprintf(out, "%s %zu", kindName(p.kind), p.vertices.size());
        for (const Vertex &v : p.vertices) {
            std::fprintf(out, "  %.5f %.5f %.4f %.4f %.4f", v.x, v.y, v.r, v.g, v.b);
        }
        std::fprintf(out, "\n");
    }
    return std::fclose(out) == 0;
}

bool readDrawing(const std::string &path, Drawing &drawing, std::string &error) {
    std::ifstream in(path);
    std::string word;
    if (!(in >> word) || word != "window" || !(in >> drawing.width >> drawing.height)) {
        error = "no drawing in " + path;
        return false;
    }
    std::string line;
    std::getline(in, line);
    drawing.overflow = line.find("overflow") != std::string::npos;
    const bool flat = line.find("flat") != std::string::npos;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        std::size_t count = 0;
        if (!(fields >> kind >> count)) {
            continue;
        }
        Primitive p{Kind::Polygon, {}, {}, {}};
        p.style.flat = flat;
        if (kind == "point") {
            p.kind = Kind::Point;
        } else if (kind == "line") {
            p.kind = Kind::Line;
        } else if (kind == "bitmap") {
            p.kind = Kind::Bitmap;
        }
        for (std::size_t i = 0; i < count; i++) {
            Vertex v{0, 0, 0, 0, 0, 1};
            if (!(fields >> v.x >> v.y >> v.r >> v.g >> v.b)) {
                error = path + ": a short line";
                return false;
            }
            p.vertices.push_back(v);
        }
        drawing.primitives.push_back(p);
    }
    return true;
}

std::string recordPath(const std::string &folder, const std::string &exercise, int number,
                       bool again) {
    return folder + "/" + exercise + "-" + std::to_string(number) + (again ? "-again" : "") +
           ".txt";
}
