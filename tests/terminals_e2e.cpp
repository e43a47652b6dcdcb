// twinball and wirebox in real terminals, run from an interactive shell as a user runs them:
// tmux, judged by its screen, its history and `stty -g`, and xterm, judged by screenshots of
// its window. While the mirror runs every look at the terminal shows the whole picture; on
// every way out (ESC, the window closed, SIGTERM) the shell's earlier screen comes back with
// nothing added to the history and the settings unchanged; Ctrl-Z and fg leave and come back.
#include <gtest/gtest.h>

#include "image.h"
#include "xwindow.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const char *const TWINBALL_TITLE = "conHopsel [toggle (r)ed,(c)onsole,(b)all]";
const char *const WIREBOX_TITLE = "Vantu goes OpenGL";

// The ball picture as a UTF-8 terminal shows it: 7 rows of 11 cells.
const char *const BALL[7] = {
    "  ▄█░░██▄  ", " ▓  ██  ▓▓ ", "░ ██  ██  █", "▓█  ██  ██░",
    "░ ██  ██  █", " ▓  ██  ▓▓ ", "  ▀█░░██▀  ",
};

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Runs a command to its end; its standard output, if asked for, or else none (a server the
// command leaves behind, as tmux does, must not hold a pipe of the test's open).
int run(const std::vector<std::string> &argv, std::string *printed = nullptr) {
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    if (printed != nullptr && pipe(pipeEnds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (printed != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (printed != nullptr) {
        close(pipeEnds[1]);
        printed->clear();
        char buffer[4096];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
            printed->append(buffer, static_cast<size_t>(n));
        }
        close(pipeEnds[0]);
    }
    int status = -1;
    if (spawned == 0) {
        waitpid(pid, &status, 0);
    }
    return spawned == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string fileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (condition()) {
            return true;
        }
        pause(50);
    }
    return condition();
}

// A folder of the test's own, for the shell's files; removed at the end.
struct Folder {
    Folder() {
        char name[] = "/tmp/terminals-e2e-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() {
        run({"rm", "-rf", path});
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    std::string path;
};

// The program started by the shell in the terminal, found by its window.
pid_t programPid(const std::string &path) {
    std::string pids;
    run({"pgrep", "-n", "-f", "^" + path + "$"}, &pids);
    return static_cast<pid_t>(std::atoi(pids.c_str()));
}

// The ways out that must leave the terminal as it was.
enum class WayOut { Escape, CloseWindow, Terminate };
const WayOut WAYS_OUT[] = {WayOut::Escape, WayOut::CloseWindow, WayOut::Terminate};
const char *describe(WayOut way) {
    switch (way) {
    case WayOut::Escape: return "ESC";
    case WayOut::CloseWindow: return "window closed";
    case WayOut::Terminate: return "SIGTERM";
    }
    return "";
}

void leave(Display *display, Window window, const std::string &path, WayOut way) {
    switch (way) {
    case WayOut::Escape: sendKey(display, window, "Escape"); break;
    case WayOut::CloseWindow: closeWindow(display, window); break;
    case WayOut::Terminate: kill(programPid(path), SIGTERM); break;
    }
}

// ---- tmux ----

struct Tmux {
    explicit Tmux(const Folder &folder) : socket(folder.path + "/tmux.sock") {
        run({"tmux", "-u", "-S", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y",
             "25", "env", "PS1=$ ", "LC_ALL=C.UTF-8", "bash", "--norc", "--noprofile", "-i"});
        // Typing starts at the shell's prompt, not while the shell is still starting.
        waitFor([&] { return screen().rfind("$ ", 0) == 0; }, 5000);
    }
    ~Tmux() {
        run({"tmux", "-S", socket, "kill-server"});
    }
    Tmux(const Tmux &) = delete;
    Tmux &operator=(const Tmux &) = delete;

    void type(const std::string &text) const {
        run({"tmux", "-S", socket, "send-keys", "-l", text});
        run({"tmux", "-S", socket, "send-keys", "Enter"});
    }
    void key(const std::string &name) const {
        run({"tmux", "-S", socket, "send-keys", name});
    }
    std::string screen() const {
        std::string text;
        run({"tmux", "-S", socket, "capture-pane", "-p"}, &text);
        return text;
    }
    std::string format(const std::string &what) const {
        std::string text;
        run({"tmux", "-S", socket, "display-message", "-p", what}, &text);
        return text;
    }

    std::string socket;
};

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    size_t at = 0;
    for (size_t next; (next = text.find('\n', at)) != std::string::npos; at = next + 1) {
        result.push_back(text.substr(at, next - at));
    }
    return result;
}

// The cells of a line, one UTF-8 character each.
std::vector<std::string> cells(const std::string &line) {
    std::vector<std::string> result;
    for (size_t i = 0; i < line.size();) {
        const unsigned char lead = static_cast<unsigned char>(line[i]);
        const size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        result.push_back(line.substr(i, size));
        i += size;
    }
    return result;
}

// Whether the screen shows the whole ball picture and no other block character.
bool showsWholeBall(const std::string &screen) {
    const std::vector<std::string> rows = lines(screen);
    int blocks = 0;
    int top = -1;
    int left = 1000;
    for (int r = 0; r < static_cast<int>(rows.size()); r++) {
        const std::vector<std::string> line = cells(rows[r]);
        for (int c = 0; c < static_cast<int>(line.size()); c++) {
            if (line[c].size() == 3) {
                blocks++;
                top = top < 0 ? r : top;
                left = c < left ? c : left;
            }
        }
    }
    if (blocks != 43 || top < 0 || top + 7 > static_cast<int>(rows.size())) {
        return false;
    }
    for (int i = 0; i < 7; i++) {
        std::vector<std::string> line = cells(rows[top + i]);
        line.resize(static_cast<size_t>(left + 11), " ");
        const std::vector<std::string> expected = cells(BALL[i]);
        if (!std::equal(expected.begin(), expected.end(), line.begin() + left)) {
            return false;
        }
    }
    return true;
}

class Terminals : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("LC_ALL", "C.UTF-8", 1);
    }
};

// The shell's screen before the program: two lines of its own and the settings in a file.
void prepareShell(const Tmux &tmux, const Folder &folder) {
    tmux.type("echo shell-before-1; stty -g > " + folder.path + "/stty-before");
    ASSERT_TRUE(waitFor([&] { return lines(tmux.screen()).at(1) == "shell-before-1"; }, 5000))
        << tmux.screen();
}

// After a way out: the shell's screen as it was, nothing added to the history, the settings
// as before.
void expectShellAsItWas(const Tmux &tmux, const Folder &folder, const std::string &history,
                        const std::string &what) {
    EXPECT_TRUE(waitFor([&] { return tmux.format("#{alternate_on}") == "0\n"; }, 5000)) << what;
    const std::vector<std::string> screen = lines(tmux.screen());
    EXPECT_EQ(screen.at(1), "shell-before-1") << what << "\n" << tmux.screen();
    EXPECT_EQ(tmux.format("#{history_size}"), history) << what;
    const std::string after = folder.path + "/stty-after";
    run({"rm", "-f", after});
    tmux.type("stty -g > " + after);
    EXPECT_TRUE(waitFor([&] { return !fileText(after).empty(); }, 5000)) << what;
    EXPECT_EQ(fileText(after), fileText(folder.path + "/stty-before")) << what;
    // The next run starts from the same shell screen (clear -x adds to the history; the next
    // run counts from there).
    tmux.type("clear -x");
    pause(300);
}

TEST_F(Terminals, TwinballInTmux) {
    XConnection x;
    Folder folder;
    Tmux tmux(folder);
    const std::string banner[] = {
        "", "", "console Hopsel", "[toggle (r)ed, (c)onsole, (b)all]", "", "(press any key)"};

    for (WayOut way : WAYS_OUT) {
        const std::string what = describe(way);
        prepareShell(tmux, folder);
        const std::string history = tmux.format("#{history_size}");
        tmux.type(TWINBALL_PATH);
        ASSERT_TRUE(waitFor(
            [&] { return lines(tmux.screen()).size() > 5 && lines(tmux.screen())[5] == banner[5]; },
            10000))
            << what << "\n"
            << tmux.screen();
        const std::vector<std::string> shown = lines(tmux.screen());
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(shown[i], banner[i]) << what;
        }
        tmux.key("k");
        const Window window = findWindow(x.display, TWINBALL_TITLE, 10000);
        ASSERT_NE(window, 0u) << what;
        sendKey(x.display, window, "c");
        ASSERT_TRUE(waitFor([&] { return showsWholeBall(tmux.screen()); }, 5000)) << what;

        int whole = 0;
        for (int i = 0; i < 20; i++) {
            const std::string screen = tmux.screen();
            whole += showsWholeBall(screen) ? 1 : 0;
            pause(47);
        }
        EXPECT_EQ(whole, 20) << what << ": looks that showed the whole picture";

        if (way == WayOut::Escape) {
            // Ctrl-Z: the shell's screen; fg: the picture again.
            tmux.key("C-z");
            EXPECT_TRUE(waitFor([&] { return tmux.format("#{alternate_on}") == "0\n"; }, 5000));
            EXPECT_EQ(lines(tmux.screen()).at(1), "shell-before-1") << tmux.screen();
            tmux.type("fg");
            EXPECT_TRUE(waitFor([&] { return showsWholeBall(tmux.screen()); }, 5000))
                << tmux.screen();
        }
        leave(x.display, window, TWINBALL_PATH, way);
        expectShellAsItWas(tmux, folder, history, what);
    }
}

TEST_F(Terminals, WireboxInTmux) {
    XConnection x;
    Folder folder;
    Tmux tmux(folder);
    // The panel as the terminal shows it: each "\n\r" begins a line.
    std::string panel = fileText(WIREBOX_PANEL_PATH);
    for (size_t at; (at = panel.find("\n\r")) != std::string::npos;) {
        panel.replace(at, 2, "\n");
    }
    panel += "\n";

    for (WayOut way : WAYS_OUT) {
        const std::string what = describe(way);
        prepareShell(tmux, folder);
        const std::string history = tmux.format("#{history_size}");
        tmux.type(WIREBOX_PATH);
        const Window window = findWindow(x.display, WIREBOX_TITLE, 10000);
        ASSERT_NE(window, 0u) << what;
        ASSERT_TRUE(waitFor([&] { return tmux.screen().rfind(panel, 0) == 0; }, 5000))
            << what << "\n"
            << tmux.screen();
        sendKey(x.display, window, "X");
        EXPECT_TRUE(waitFor(
            [&] { return tmux.screen().find("angle[X]=   5.00") != std::string::npos; }, 5000))
            << what;
        leave(x.display, window, WIREBOX_PATH, way);
        expectShellAsItWas(tmux, folder, history, what);
    }
}

// ---- xterm ----

// xterm with a shell, its window at the top-left corner of the screen; the programs' windows
// are moved to its right, so that screenshots of the terminal show only the terminal.
struct Xterm {
    Xterm(Display *display, const Folder &folder) : display(display) {
        const char *argv[] = {"xterm",
                              "-T",
                              "terminal under test",
                              "-geometry",
                              "80x25",
                              "-fa",
                              "DejaVu Sans Mono",
                              "-fs",
                              "10",
                              "-bg",
                              "black",
                              "-fg",
                              "white",
                              "+sb",
                              "-e",
                              "env",
                              "PS1=$ ",
                              "bash",
                              "--norc",
                              "--noprofile",
                              "-i",
                              nullptr};
        posix_spawnp(&pid, "xterm", nullptr, nullptr, const_cast<char **>(argv), environ);
        window = findWindow(display, "terminal under test", 10000);
        (void)folder;
        if (window != 0) {
            moveWindow(display, window, 0, 0);
            const Size size = windowSize(display, window);
            // An internal border of 2 pixels around 80 x 25 cells.
            cellWidth = (size.width - 4) / 80;
            cellHeight = (size.height - 4) / 25;
            // Typing starts at the shell's prompt, not while the shell is still starting.
            waitFor([&] { return countPixels(screenshot(), {255, 255, 255}, 100) > 0; }, 5000);
            pause(200);
        }
    }
    ~Xterm() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Xterm(const Xterm &) = delete;
    Xterm &operator=(const Xterm &) = delete;

    // xterm takes no synthetic key events: focus it and type through XTEST.
    void type(const std::string &text) const {
        run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
        run({"xdotool", "type", "--delay", "5", text});
        run({"xdotool", "key", "Return"});
    }
    void key(const std::string &name) const {
        run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
        run({"xdotool", "key", name});
    }
    Image screenshot() const {
        return grabWindow(display, window);
    }
    // Pixel rows of cell rows first..last, counted from the top, as one comparable block.
    std::vector<unsigned char> textRows(const Image &image, int first, int last) const {
        const int top = image.height - 1 - (2 + first * cellHeight);
        const int bottom = image.height - (2 + (last + 1) * cellHeight);
        return {image.rgb.begin() + static_cast<long>(bottom) * image.width * 3,
                image.rgb.begin() + static_cast<long>(top + 1) * image.width * 3};
    }

    Display *display;
    pid_t pid = -1;
    Window window = 0;
    int cellWidth = 0;
    int cellHeight = 0;
};

// Whether two pictures of text rows show the same text. A glyph that reaches into its
// neighbour's cell leaves a pixel or two different where a line was typed character by
// character and later drawn whole; a different or an empty line differs in hundreds.
bool sameText(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    if (a.size() != b.size()) {
        return false;
    }
    int different = 0;
    for (size_t i = 0; i < a.size(); i++) {
        different += std::abs(a[i] - b[i]) > 64 ? 1 : 0;
    }
    return different < 30;
}

// Whether the terminal shows the shell's first two lines as they were; on failure its picture
// is left in /tmp for a look.
bool showsShellLines(const Xterm &xterm, const std::vector<unsigned char> &before,
                     const std::string &what) {
    Image shot;
    const bool same = waitFor(
        [&] {
            shot = xterm.screenshot();
            return sameText(xterm.textRows(shot, 0, 1), before);
        },
        5000);
    if (!same) {
        savePpm(shot, "/tmp/terminals-e2e-xterm-" + std::to_string(getpid()) + "-" + what + ".ppm");
    }
    return same;
}

enum class Look { Whole, Blank, Part };

// The ink of the frame's 24 rows: the whole picture is exactly 7 cells high and, since its
// left column begins with a light shade, between 10 and 11 cells wide.
Look judge(const Xterm &xterm, const Image &image) {
    const int frameBottom = image.height - (2 + 24 * xterm.cellHeight);
    const Box ink = boundingBoxIn(image, {255, 255, 255}, 0, frameBottom, image.width - 1,
                                  image.height - 1, 100);
    if (ink.left < 0) {
        return Look::Blank;
    }
    const int width = ink.right - ink.left + 1;
    const int height = ink.top - ink.bottom + 1;
    const bool whole = std::abs(height - 7 * xterm.cellHeight) <= 1 &&
                       width >= 10 * xterm.cellWidth && width <= 11 * xterm.cellWidth;
    return whole ? Look::Whole : Look::Part;
}

TEST_F(Terminals, TwinballInXterm) {
    XConnection x;
    Folder folder;
    Xterm xterm(x.display, folder);
    ASSERT_NE(xterm.window, 0u) << "no xterm window";
    ASSERT_GT(xterm.cellHeight, 0);
    const std::string first = "echo shell-before-1; stty -g > " + folder.path + "/stty-before";
    xterm.type(first);
    ASSERT_TRUE(waitFor([&] { return !fileText(folder.path + "/stty-before").empty(); }, 5000));
    pause(300);
    // The shell's first two lines, as the terminal shows them before the program runs.
    const std::vector<unsigned char> before = xterm.textRows(xterm.screenshot(), 0, 1);

    for (WayOut way : WAYS_OUT) {
        const std::string what = describe(way);
        xterm.type(TWINBALL_PATH);
        // The banner: nothing on its first two lines, text below.
        ASSERT_TRUE(waitFor(
            [&] {
                const Image shot = xterm.screenshot();
                const std::vector<unsigned char> top = xterm.textRows(shot, 0, 1);
                return std::count(top.begin(), top.end(), 255) == 0 &&
                       countPixels(shot, {255, 255, 255}, 100) > 0;
            },
            10000))
            << what;
        xterm.key("k");
        const Window window = findWindow(x.display, TWINBALL_TITLE, 10000);
        ASSERT_NE(window, 0u) << what;
        moveWindow(x.display, window, 700, 0);
        sendKey(x.display, window, "c");
        ASSERT_TRUE(waitFor([&] { return judge(xterm, xterm.screenshot()) == Look::Whole; }, 5000))
            << what;

        int looks[3] = {0, 0, 0};
        for (int i = 0; i < 20; i++) {
            const Look look = judge(xterm, xterm.screenshot());
            looks[static_cast<int>(look)]++;
            pause(47);
        }
        // Never blank: a screen is drawn over the last one, never erased first. xterm has no
        // synchronized output and paints the rows of a frame one after another as it reads
        // them, so a look can, rarely, fall between two rows of one frame (about 1 look in
        // 200 here); more than that is a fault.
        EXPECT_EQ(looks[1], 0) << what << ": blank looks";
        EXPECT_GE(looks[0], 18) << what << ": whole " << looks[0] << ", blank " << looks[1]
                                << ", part " << looks[2];

        if (way == WayOut::Escape) {
            xterm.key("ctrl+z");
            EXPECT_TRUE(showsShellLines(xterm, before, "stopped")) << "Ctrl-Z: the shell's screen";
            xterm.type("fg");
            EXPECT_TRUE(
                waitFor([&] { return judge(xterm, xterm.screenshot()) == Look::Whole; }, 5000))
                << "fg: the picture again";
        }
        leave(x.display, window, TWINBALL_PATH, way);
        EXPECT_TRUE(showsShellLines(xterm, before, std::to_string(static_cast<int>(way))))
            << what << ": the shell's screen";
        const std::string after = folder.path + "/stty-after";
        run({"rm", "-f", after});
        xterm.type("stty -g > " + after + "; clear -x");
        EXPECT_TRUE(waitFor([&] { return !fileText(after).empty(); }, 5000)) << what;
        EXPECT_EQ(fileText(after), fileText(folder.path + "/stty-before")) << what;
        // The same two lines at the top again for the next run.
        xterm.type(first);
        pause(300);
    }
}

TEST_F(Terminals, WireboxInXterm) {
    XConnection x;
    Folder folder;
    Xterm xterm(x.display, folder);
    ASSERT_NE(xterm.window, 0u) << "no xterm window";
    xterm.type("echo shell-before-1");
    pause(500);
    const std::vector<unsigned char> before = xterm.textRows(xterm.screenshot(), 0, 1);

    xterm.type(WIREBOX_PATH);
    const Window window = findWindow(x.display, WIREBOX_TITLE, 10000);
    ASSERT_NE(window, 0u);
    moveWindow(x.display, window, 700, 0);
    // The panel: text on lines 2, 4, ..., 18 and 19 to 21 (counted from 1), nothing between.
    const auto panelLines = [&] {
        const Image shot = xterm.screenshot();
        std::string inked;
        for (int row = 0; row < 24; row++) {
            const std::vector<unsigned char> pixels = xterm.textRows(shot, row, row);
            inked += std::count(pixels.begin(), pixels.end(), 255) > 0 ? '#' : '.';
        }
        return inked;
    };
    EXPECT_TRUE(waitFor([&] { return panelLines() == ".#.#.#.#.#.#.#.#.####..."; }, 5000))
        << panelLines();
    sendKey(x.display, window, "Escape");
    EXPECT_TRUE(showsShellLines(xterm, before, "wirebox")) << "the shell's screen after ESC";
}

} // namespace
