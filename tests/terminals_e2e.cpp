// twinball and wirebox in real terminals, run from an interactive shell as a user runs them:
// tmux, judged by its screen, its history and `stty -g`, and xterm, judged by screenshots of
// its window. While the mirror runs every look at the terminal shows the whole picture; on
// every way out (ESC, the window closed, SIGTERM) the shell's earlier screen comes back with
// nothing added to the history and the settings unchanged, and a line typed meanwhile is never
// run by the shell; Ctrl-Z and fg leave and come back.
#include <gtest/gtest.h>

#include "clock.h"
#include "image.h"
#include "xwindow.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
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
    return waitUntil(condition, timeoutMs, 50);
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
// The newest process started as `path` on this test's display, or 0: other tests run the same
// programs at the same time, each on a display of its own.
pid_t programPid(const std::string &path) {
    std::string pids;
    run({"pgrep", "-f", "^" + path + "$"}, &pids);
    const char *display = std::getenv("DISPLAY");
    const std::string ours = std::string("DISPLAY=") + (display != nullptr ? display : "");
    pid_t newest = 0;
    std::istringstream list(pids);
    for (pid_t pid = 0; list >> pid;) {
        const std::string environment = fileText("/proc/" + std::to_string(pid) + "/environ");
        std::istringstream entries(environment);
        for (std::string entry; std::getline(entries, entry, '\0');) {
            if (entry == ours && pid > newest) {
                newest = pid;
            }
        }
    }
    return newest;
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
    case WayOut::Terminate:
        // Never kill(0): that is this test's own process group.
        if (const pid_t pid = programPid(path); pid > 0) {
            kill(pid, SIGTERM);
        }
        break;
    }
}

// ---- tmux ----

// The programs' folder: the shell starts there, so that a program's command line is short
// and never wraps, wherever the build is.
std::string programFolder() {
    const std::string path = WIREBOX_PATH;
    return path.substr(0, path.rfind('/'));
}

struct Tmux {
    explicit Tmux(const Folder &folder, int columns = 80, int rows = 25)
        : socket(folder.path + "/tmux.sock") {
        // $D in the shell names the test's folder.
        run({"tmux",
             "-u",
             "-S",
             socket,
             "-f",
             "/dev/null",
             "new-session",
             "-d",
             "-x",
             std::to_string(columns),
             "-y",
             std::to_string(rows),
             "-c",
             programFolder(),
             "env",
             "PS1=$ ",
             "LC_ALL=C.UTF-8",
             "D=" + folder.path,
             "bash",
             "--norc",
             "--noprofile",
             "-i"});
        // Typing starts at the shell's prompt, not while the shell is still starting: keys
        // typed before it are echoed ahead of the prompt. A busy machine can take seconds. (The
        // screen as tmux gives it has no blanks at the ends of its lines: the prompt is "$".)
        ready = waitFor([&] { return screen().rfind("$\n", 0) == 0; }, 20000);
        // Even then, keys typed in the first moments can be echoed ahead of a prompt drawn
        // again. The shell clears its own screen until it shows its bare prompt with nothing
        // else: from then on what is typed follows the prompt.
        for (int attempt = 0; ready && attempt < 3; ++attempt) {
            type("printf '\\033[H\\033[2J'");
            if (waitFor([&] { return bare(screen()) && format("#{cursor_x}") == "2\n"; }, 5000)) {
                run({"tmux", "-S", socket, "clear-history"});
                return;
            }
        }
        ready = false;
    }
    // The bare prompt on the first line, every other line empty.
    static bool bare(const std::string &text) {
        return text.rfind("$\n", 0) == 0 && text.find_first_not_of('\n', 2) == std::string::npos;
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
    // Whether the shell has the terminal again within 10 s: keys typed while the program still has
    // it are the program's, and it drops them on its way out.
    bool shellGetsTerminalBack() const {
        return waitFor([&] { return format("#{pane_current_command}") == "bash\n"; }, 10000);
    }

    std::string socket;
    bool ready = false;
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
        // A crash signal takes its default action, as in a build without the sanitizers,
        // and leaves no core file behind.
        setenv("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0", 1);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // The program of the test before may still be on its way out, its window still there:
        // found by its title, it would stand for this test's.
        XConnection x;
        waitUntil(
            [&] {
                return findWindow(x.display, WIREBOX_TITLE, 0) == 0 &&
                       findWindow(x.display, TWINBALL_TITLE, 0) == 0;
            },
            10000);
    }
};

// The shell's screen before the program: two lines of its own and the settings in a file.
void prepareShell(const Tmux &tmux, const Folder &folder) {
    ASSERT_TRUE(tmux.ready) << "no prompt:\n" << tmux.screen();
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
    EXPECT_EQ(tmux.format("#{cursor_flag}"), "1\n") << what << ": the cursor hidden";
    const std::string after = folder.path + "/stty-after";
    run({"rm", "-f", after});
    EXPECT_TRUE(tmux.shellGetsTerminalBack()) << what << ": the program still has the terminal";
    tmux.type("stty -g > " + after);
    EXPECT_TRUE(waitFor([&] { return !fileText(after).empty(); }, 5000)) << what;
    EXPECT_EQ(fileText(after), fileText(folder.path + "/stty-before")) << what;
    // The next run starts from the same shell screen (clear -x adds to the history; the next
    // run counts from there).
    tmux.type("clear -x");
    waitFor([&] { return lines(tmux.screen()).at(1).empty(); }, 5000);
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
        EXPECT_EQ(tmux.format("#{cursor_flag}"), "0\n") << what << ": the cursor over the mirror";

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

// The panel as the terminal shows it, one line a row: each "\n\r" begins a line.
std::vector<std::string> panelRows(std::string panel) {
    for (size_t at; (at = panel.find("\n\r")) != std::string::npos;) {
        panel.replace(at, 2, "\n");
    }
    return lines(panel + "\n");
}

std::string replaced(std::string text, const std::string &from, const std::string &to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Whether the screen shows `panel` from its top-left corner and nothing else: every row the
// panel's, every row below it empty.
bool showsOnly(const Tmux &tmux, const std::vector<std::string> &panel) {
    std::vector<std::string> screen = lines(tmux.screen());
    std::vector<std::string> expected = panel;
    expected.resize(screen.size());
    return screen == expected;
}

// The shell's last command's exit status, as `$?` shows it.
std::string lastStatus(const Tmux &tmux) {
    EXPECT_TRUE(tmux.shellGetsTerminalBack()) << "the program still has the terminal";
    tmux.type("echo status=$?");
    std::string status;
    waitFor(
        [&] {
            const std::string screen = tmux.screen();
            const size_t at = screen.rfind("\nstatus=");
            status = at == std::string::npos
                         ? ""
                         : screen.substr(at + 8, screen.find('\n', at + 1) - at - 8);
            return !status.empty();
        },
        5000);
    return status;
}

// Keys that change the panel, each row of the table pressed after the ones above it, and what
// the panel says then. A line that gets shorter must lose the rest of its old text.
struct PanelStep {
    const char *key;
    int presses;
    const char *from;
    const char *to;
};
const PanelStep PANEL_STEPS[] = {
    {"b", 1, "Culling (OFF)", "Culling (ON)"},
    {"p", 1, "Persp.(ON)/Orth.", "Persp./Orth.(ON)"},
    {"b", 1, "Culling (ON)", "Culling (OFF)"},
    {"E", 73, "eyez    =  10.00", "eyez    =10511.55"},
    {"e", 1, "eyez    =10511.55", "eyez    =9460.39"},
};

// wirebox in a shell: every panel whole over the last; on every way out the shell's screen
// back with the last panel once below its lines, nothing in the history, the settings as
// they were.
TEST_F(Terminals, WireboxInTmux) {
    XConnection x;
    Folder folder;
    // Rows for the shell's three lines, the kept panel, a line from the shell and its prompt.
    Tmux tmux(folder, 80, 30);
    const std::string startPanel = fileText(WIREBOX_PANEL_PATH);

    for (WayOut way : WAYS_OUT) {
        const std::string what = describe(way);
        prepareShell(tmux, folder);
        const std::string history = tmux.format("#{history_size}");
        tmux.type("./wirebox");
        const Window window = findWindow(x.display, WIREBOX_TITLE, 10000);
        ASSERT_NE(window, 0u) << what;
        ASSERT_TRUE(waitFor([&] { return showsOnly(tmux, panelRows(startPanel)); }, 5000))
            << what << "\n"
            << tmux.screen();
        std::string panel = startPanel;
        if (way == WayOut::Escape) {
            for (const PanelStep &step : PANEL_STEPS) {
                for (int i = 0; i < step.presses; i++) {
                    sendKey(x.display, window, step.key);
                }
                panel = replaced(panel, step.from, step.to);
                EXPECT_TRUE(waitFor([&] { return showsOnly(tmux, panelRows(panel)); }, 5000))
                    << step.key << " x " << step.presses << "\n"
                    << tmux.screen();
            }
        } else {
            sendKey(x.display, window, "X");
            panel = replaced(panel, "angle[X]=   0.00", "angle[X]=   5.00");
            EXPECT_TRUE(waitFor([&] { return showsOnly(tmux, panelRows(panel)); }, 5000)) << what;
        }

        leave(x.display, window, "./wirebox", way);
        EXPECT_TRUE(waitFor([&] { return tmux.format("#{alternate_on}") == "0\n"; }, 5000)) << what;
        // Below the shell's lines and the command, the last panel once, then the prompt.
        std::vector<std::string> expected = {lines(tmux.screen()).at(0), "shell-before-1",
                                             "$ ./wirebox"};
        for (const std::string &row : panelRows(panel)) {
            expected.push_back(row);
        }
        EXPECT_EQ(lastStatus(tmux), way == WayOut::Terminate ? "143" : "0") << what;
        std::vector<std::string> screen = lines(tmux.screen());
        screen.resize(expected.size());
        EXPECT_EQ(screen, expected) << what << "\n" << tmux.screen();
        expectShellAsItWas(tmux, folder, history, what);
    }
}

// A command line typed into the terminal while wirebox has it (no echo, keys one at a time, and
// wirebox reads none) was meant for no one: on every way out it is dropped with the program's
// settings, and the shell never runs it. The crash's way out puts the settings back from its
// handler.
TEST_F(Terminals, WireboxDropsWhatWasTyped) {
    XConnection x;
    Folder folder;
    Tmux tmux(folder, 80, 30);
    const std::string startPanel = fileText(WIREBOX_PANEL_PATH);
    struct Case {
        const char *what;
        WayOut way;
        int signalNumber; // sent to the program in place of `way`, or 0
    };
    const Case cases[] = {{"ESC", WayOut::Escape, 0},
                          {"window closed", WayOut::CloseWindow, 0},
                          {"SIGTERM", WayOut::Terminate, SIGTERM},
                          {"SIGHUP", WayOut::Terminate, SIGHUP},
                          {"SIGSEGV", WayOut::Terminate, SIGSEGV}};
    int run = 0;
    for (const Case &c : cases) {
        const std::string leaked = folder.path + "/leaked-" + std::to_string(++run);
        prepareShell(tmux, folder);
        tmux.type("./wirebox");
        const Window window = findWindow(x.display, WIREBOX_TITLE, 10000);
        ASSERT_NE(window, 0u) << c.what;
        ASSERT_TRUE(waitFor([&] { return showsOnly(tmux, panelRows(startPanel)); }, 5000))
            << c.what << "\n"
            << tmux.screen();
        tmux.type("echo LEAKED > " + leaked);
        // The line waits in the terminal's input, unread and unechoed, behind the panel.
        pause(300);
        EXPECT_TRUE(showsOnly(tmux, panelRows(startPanel))) << c.what << "\n" << tmux.screen();
        if (c.signalNumber != 0) {
            const pid_t pid = programPid("./wirebox");
            ASSERT_GT(pid, 0) << c.what;
            kill(pid, c.signalNumber);
        } else {
            leave(x.display, window, "./wirebox", c.way);
        }
        EXPECT_TRUE(waitFor([&] { return tmux.format("#{alternate_on}") == "0\n"; }, 5000))
            << c.what;
        // The shell reads its input in order: a line left over would run before this one.
        ASSERT_TRUE(tmux.shellGetsTerminalBack()) << c.what;
        tmux.type("echo after-$((6 * 7))");
        EXPECT_TRUE(
            waitFor([&] { return tmux.screen().find("\nafter-42") != std::string::npos; }, 5000))
            << c.what << "\n"
            << tmux.screen();
        EXPECT_EQ(tmux.screen().find("LEAKED"), std::string::npos) << c.what << "\n"
                                                                   << tmux.screen();
        EXPECT_EQ(access(leaked.c_str(), F_OK), -1) << c.what << ": the shell ran the typed line";
        tmux.type("clear -x");
        waitFor([&] { return lines(tmux.screen()).at(1).empty(); }, 5000);
    }
}

// wirebox started with & keeps running, and leaves the terminal alone (with tostop set, a
// write from the background would stop it) until fg; fg shows the panel at once, Ctrl-Z and fg
// as well; Ctrl-Z and bg send it back, and ended in the background it leaves nothing.
TEST_F(Terminals, WireboxInTheBackground) {
    XConnection x;
    Folder folder;
    Tmux tmux(folder);
    tmux.type("stty tostop; clear");
    waitFor([&] { return lines(tmux.screen()).at(1).empty(); }, 5000);
    prepareShell(tmux, folder);
    tmux.type("./wirebox &");
    const Window window = findWindow(x.display, WIREBOX_TITLE, 10000);
    ASSERT_NE(window, 0u);
    moveWindow(x.display, window, 20, 20);
    // The cube drawn, so that the picture a key changes is the cube's.
    grabWhen(x.display, window, [](const Image &i) { return countPixels(i, {255, 255, 255}) > 0; });
    tmux.type("jobs");
    EXPECT_TRUE(waitFor([&] { return tmux.screen().find("Running") != std::string::npos; }, 5000))
        << tmux.screen();

    // Its window answers a key; the terminal stays the shell's, its screen and settings.
    const auto answersAKey = [&](const std::string &what) {
        const std::string shellScreen = tmux.screen();
        const Image before = grabWindow(x.display, window);
        sendKey(x.display, window, "X");
        EXPECT_TRUE(waitFor([&] { return grabWindow(x.display, window).rgb != before.rgb; }, 5000))
            << what << ": the window did not turn the cube";
        pause(300);
        EXPECT_EQ(tmux.format("#{alternate_on}"), "0\n") << what;
        EXPECT_EQ(tmux.screen(), shellScreen) << what;
    };
    answersAKey("started with &");
    const std::string settings = folder.path + "/stty-background";
    tmux.type("stty -g > " + settings);
    EXPECT_TRUE(waitFor([&] { return !fileText(settings).empty(); }, 5000));
    EXPECT_EQ(fileText(settings), fileText(folder.path + "/stty-before"));

    // fg: the program's screen with the panel as the key left it.
    const std::string startPanel = fileText(WIREBOX_PANEL_PATH);
    std::vector<std::string> panel =
        panelRows(replaced(startPanel, "angle[X]=   0.00", "angle[X]=   5.00"));
    tmux.type("fg");
    EXPECT_TRUE(waitFor([&] { return showsOnly(tmux, panel); }, 3000)) << tmux.screen();
    // Ctrl-Z: the shell's screen; fg: the panel again at once, before any key.
    tmux.key("C-z");
    EXPECT_TRUE(waitFor([&] { return tmux.format("#{alternate_on}") == "0\n"; }, 5000));
    EXPECT_EQ(lines(tmux.screen()).at(1), "shell-before-1") << tmux.screen();
    tmux.type("fg");
    EXPECT_TRUE(waitFor([&] { return showsOnly(tmux, panel); }, 3000)) << tmux.screen();

    // Ctrl-Z and bg: running in the background again, the terminal left alone.
    tmux.key("C-z");
    EXPECT_TRUE(waitFor([&] { return tmux.format("#{alternate_on}") == "0\n"; }, 5000));
    tmux.type("bg");
    pause(500);
    answersAKey("continued with bg");
    tmux.type("fg");
    panel = panelRows(replaced(startPanel, "angle[X]=   0.00", "angle[X]=  10.00"));
    EXPECT_TRUE(waitFor([&] { return showsOnly(tmux, panel); }, 3000)) << tmux.screen();

    // Ended in the background, by ESC: done, with status 0, and nothing written.
    tmux.key("C-z");
    EXPECT_TRUE(waitFor([&] { return tmux.format("#{alternate_on}") == "0\n"; }, 5000));
    tmux.type("bg");
    pause(500);
    const std::string shellScreen = tmux.screen();
    sendKey(x.display, window, "Escape");
    EXPECT_TRUE(waitFor([&] { return programPid("./wirebox") == 0; }, 5000));
    EXPECT_EQ(tmux.screen(), shellScreen);
    // pgrep no longer finds a program on its way out (its command line goes first), so the
    // shell may still list it as running: ask again until the shell has seen it end.
    EXPECT_TRUE(waitFor(
        [&] {
            tmux.type("jobs");
            pause(300);
            return tmux.screen().find("Done") != std::string::npos;
        },
        5000))
        << tmux.screen();
}

// Whether the screen shows the top-left part of the ball picture that fits it, the picture
// at any place of the 24 x 48 frame, and no other block character: no row wrapped.
bool showsBallCut(const std::string &screen, int rows, int columns) {
    const std::vector<std::string> shown = lines(screen);
    if (static_cast<int>(shown.size()) != rows) {
        return false;
    }
    const auto cell = [&](int r, int c) {
        const std::vector<std::string> line = cells(shown[r]);
        return c < static_cast<int>(line.size()) ? line[c] : std::string(" ");
    };
    // The motion keeps the picture's top row between rows 2 and 17 of the frame: a picture drawn
    // higher has scrolled.
    for (int top = 2; top + 7 <= 24; top++) {
        for (int left = 0; left + 11 <= 48; left++) {
            bool same = true;
            for (int r = 0; r < rows && same; r++) {
                for (int c = 0; c < columns && same; c++) {
                    const bool inPicture = r >= top && r < top + 7 && c >= left && c < left + 11;
                    const std::string expected =
                        inPicture ? cells(BALL[r - top])[c - left] : std::string(" ");
                    same = cell(r, c) == expected;
                }
            }
            if (same && top < rows && left < columns) {
                return true;
            }
        }
    }
    return false;
}

// twinball started in the shell, past its banner, with its mirror on; its window, or 0.
Window startMirror(const Tmux &tmux, Display *display) {
    tmux.type("./twinball");
    if (!waitFor([&] { return tmux.screen().find("(press any key)") != std::string::npos; },
                 10000)) {
        return 0;
    }
    tmux.key("k");
    const Window window = findWindow(display, TWINBALL_TITLE, 10000);
    if (window != 0) {
        sendKey(display, window, "c");
    }
    return window;
}

// twinball in a pane smaller than its frame, as in a split window: the part of the picture
// that fits, never a wrapped row; resized, the whole picture; the mirror off, an empty screen.
TEST_F(Terminals, TwinballInASmallPane) {
    XConnection x;
    Folder folder;
    Tmux tmux(folder, 40, 20);
    const Window window = startMirror(tmux, x.display);
    ASSERT_NE(window, 0u) << tmux.screen();
    ASSERT_TRUE(waitFor([&] { return showsBallCut(tmux.screen(), 20, 40); }, 5000))
        << tmux.screen();
    int cut = 0;
    for (int i = 0; i < 20; i++) {
        cut += showsBallCut(tmux.screen(), 20, 40) ? 1 : 0;
        pause(47);
    }
    EXPECT_EQ(cut, 20) << "looks that showed the picture's part that fits";

    run({"tmux", "-S", tmux.socket, "resize-window", "-x", "80", "-y", "25"});
    EXPECT_TRUE(waitFor([&] { return showsWholeBall(tmux.screen()); }, 5000)) << tmux.screen();
    sendKey(x.display, window, "c");
    EXPECT_TRUE(
        waitFor([&] { return tmux.screen().find_first_not_of('\n') == std::string::npos; }, 5000))
        << tmux.screen();
    // tmux rearranges the shell's screen of a pane resized while a program has the alternate
    // screen, so the shell's screen is judged in the other runs, which are not resized.
    sendKey(x.display, window, "Escape");
    EXPECT_TRUE(waitFor([&] { return tmux.format("#{alternate_on}") == "0\n"; }, 5000));
}

// A crash while the mirror runs: the shell's screen and settings are back, then the signal
// ends the program.
TEST_F(Terminals, TwinballCrashes) {
    XConnection x;
    Folder folder;
    Tmux tmux(folder);
    prepareShell(tmux, folder);
    const std::string history = tmux.format("#{history_size}");
    const Window window = startMirror(tmux, x.display);
    ASSERT_NE(window, 0u) << tmux.screen();
    ASSERT_TRUE(waitFor([&] { return showsWholeBall(tmux.screen()); }, 5000)) << tmux.screen();
    const pid_t crashing = programPid("./twinball");
    ASSERT_GT(crashing, 0) << "no ./twinball on this display";
    kill(crashing, SIGSEGV);
    EXPECT_EQ(lastStatus(tmux), std::to_string(128 + SIGSEGV));
    expectShellAsItWas(tmux, folder, history, "SIGSEGV");
}

// ---- xterm ----

// xterm with a shell, its window at the top-left corner of the screen; the programs' windows
// are moved to its right, so that screenshots of the terminal show only the terminal.
struct Xterm {
    Xterm(Display *display, const Folder &folder) : display(display) {
        const std::string folderOfPrograms = programFolder();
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
                              "sh",
                              "-c",
                              "cd \"$1\" && PS1='$ ' exec bash --norc --noprofile -i",
                              "sh",
                              folderOfPrograms.c_str(),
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
        // Never blank: xterm has no synchronized output and paints the rows of a frame one
        // after another as it reads them, each over the old row, and a frame whose picture
        // begins on or below the last one's last row begins with its first row with text: a look
        // between two rows of one frame shows rows of the old picture and of the new one, never
        // neither. Such a look is rare (about 1 in 200 here); more than that is a fault.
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

// The last cell of a row that holds ink, counted from 0; -1 for an empty row.
int lastInkedCell(const Xterm &xterm, const Image &image, int row) {
    const int bottom = image.height - (2 + (row + 1) * xterm.cellHeight);
    const int top = image.height - 1 - (2 + row * xterm.cellHeight);
    const Box ink = boundingBoxIn(image, {255, 255, 255}, 0, bottom, image.width - 1, top, 100);
    return ink.left < 0 ? -1 : (ink.right - 2) / xterm.cellWidth;
}

// xterm paints as it reads, with no synchronized output: the panel after b, where a line
// gets shorter, and the panel kept below the shell's lines after ESC.
TEST_F(Terminals, WireboxInXterm) {
    XConnection x;
    Folder folder;
    Xterm xterm(x.display, folder);
    ASSERT_NE(xterm.window, 0u) << "no xterm window";
    xterm.type("echo shell-before-1");
    pause(500);
    const std::vector<unsigned char> before = xterm.textRows(xterm.screenshot(), 0, 1);

    xterm.type("./wirebox");
    const Window window = findWindow(x.display, WIREBOX_TITLE, 10000);
    ASSERT_NE(window, 0u);
    moveWindow(x.display, window, 700, 0);
    // Which of the terminal's 25 rows hold text: the panel has text on its lines 2, 4, ...,
    // 18 and 19 to 21 (counted from 1), nothing between.
    const auto inkedRows = [&] {
        const Image shot = xterm.screenshot();
        std::string inked;
        for (int row = 0; row < 25; row++) {
            const std::vector<unsigned char> pixels = xterm.textRows(shot, row, row);
            inked += std::count(pixels.begin(), pixels.end(), 255) > 0 ? '#' : '.';
        }
        return inked;
    };
    const std::string panel = ".#.#.#.#.#.#.#.#.####";
    EXPECT_TRUE(waitFor([&] { return inkedRows() == panel + "...."; }, 5000)) << inkedRows();

    // b: "(OFF)" becomes "(ON)", and the culling line (row 6) ends a cell sooner.
    const int withOff = lastInkedCell(xterm, xterm.screenshot(), 5);
    EXPECT_GT(withOff, 30);
    sendKey(x.display, window, "b");
    EXPECT_TRUE(
        waitFor([&] { return lastInkedCell(xterm, xterm.screenshot(), 5) == withOff - 1; }, 5000))
        << "the culling line ends in cell " << lastInkedCell(xterm, xterm.screenshot(), 5)
        << ", not " << withOff - 1;

    // ESC: the shell's lines, the command, the last panel once and the prompt.
    sendKey(x.display, window, "Escape");
    EXPECT_TRUE(showsShellLines(xterm, before, "wirebox")) << "the shell's screen after ESC";
    EXPECT_TRUE(waitFor([&] { return inkedRows() == "###" + panel + "#"; }, 5000)) << inkedRows();
}

} // namespace
