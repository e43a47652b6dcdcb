// The polygons and lines OpenGL receives from a drawing call, with window coordinates and
// colours: feedback mode draws nothing and hands back what would have been drawn.
#ifndef TESTS_FEEDBACK_H
#define TESTS_FEEDBACK_H

#include <functional>
#include <vector>

struct FeedbackVertex {
    double x, y, z; // window coordinates, z the depth from 0 to 1
    double r, g, b;
};

struct Feedback {
    std::vector<std::vector<FeedbackVertex>> polygons;
    std::vector<std::vector<FeedbackVertex>> lines;
};

Feedback feedbackOf(const std::function<void()> &draw);

#endif
