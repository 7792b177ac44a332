#pragma once

#include <memory>
#include <string>

// The program's standard streams and whether it can show a window at all.
namespace platform {

class Console
{
public:
    virtual ~Console() = default;

    // Whether standard output is a terminal (a person watches it) rather than a file or pipe.
    virtual bool outputIsTerminal() = 0;
    // A window program started from a console writes its lines there (Windows gives such a
    // program none of its own); output redirected to a file or pipe stays where it goes.
    virtual void useParentConsole() = 0;
    // Writes the text to the console when standard output (or error) is one, through the
    // console's own text call; false when it is a file or pipe (or the system has no such call),
    // and the caller writes the bytes.
    virtual bool writeConsole(bool error, const std::string& text) = 0;
    // Whether a window can be shown at all (POSIX: a display server that answers). Asked before
    // any window exists, since the window system aborts a program it cannot connect to.
    virtual bool hasDisplay() = 0;
};

// The implementation for the OS the program was built for.
std::unique_ptr<Console> createConsole();

} // namespace platform
