// A program run with a real pseudo-terminal as its console, as a user's terminal would be.
#ifndef TESTS_TERMINAL_H
#define TESTS_TERMINAL_H

#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct TerminalChild {
    // Starts the program with the pty's slave as its standard input, output and error.
    // A raw pty (no echo, no output processing) hands over the bytes the program wrote;
    // a cooked one has the settings a new terminal has, line editing and echo on.
    TerminalChild(const std::vector<std::string> &argv, int columns = 80, int rows = 25,
                  bool raw = true);
    // Ends the program (SIGKILL) if it still runs: a test leaves nothing behind.
    ~TerminalChild();
    TerminalChild(const TerminalChild &) = delete;
    TerminalChild &operator=(const TerminalChild &) = delete;

    // Reads until output, from byte `from` on, holds the text; false after timeoutMs.
    bool readUntil(const std::string &text, int timeoutMs, size_t from = 0);
    // Reads until nothing has arrived for quietMs.
    void readQuiet(int quietMs);
    // Reads whatever arrives during ms, for a program that writes without pause.
    void readFor(int ms);
    void type(const std::string &bytes);
    // Answers every cursor position question (CSI 6 n) in the output not answered yet, as a
    // terminal does once it has read everything before the question.
    void answerQuestions();
    // The settings of the terminal, as `stty -g` would show them.
    termios settings() const;

    // Waits up to timeoutMs for the program to end; true with its wait status if it did.
    bool waitExit(int timeoutMs, int &status);

    pid_t pid = -1;
    termios initialSettings{}; // the terminal's settings before the program started
    int master = -1;
    std::string output;  // everything the program wrote so far
    size_t answered = 0; // questions in the output answered so far
  private:
    bool readSome(int timeoutMs);
};

// What a console program writes on a terminal around its texts: the alternate screen while it
// runs, and each screen one synchronized write from the top-left corner, with autowrap off
// where the terminal is narrower than the screen.
const std::string ENTER_SCREEN = "\x1b[?1049h";
const std::string LEAVE_SCREEN = "\x1b[?2026l\x1b[?7h\x1b[?25h\x1b[?1049l";
const std::string SCREEN_BEGIN = "\x1b[?2026h\x1b[H";
const std::string SCREEN_END = "\x1b[?2026l";
const std::string POSITION_QUESTION = "\x1b[6n";
// The texts of the screens in `output`, in order, each without the control sequences that
// place and erase it, its runs of text in the order of their places on the screen: what the
// program gave the console to show.
std::vector<std::string> screenTexts(const std::string &output);
// How often `part` stands in `text`.
size_t count(const std::string &text, const std::string &part);

// Two termios settings the same in every field a terminal user would notice.
bool sameSettings(const termios &a, const termios &b);

#endif
