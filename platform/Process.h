#pragma once

#include <string>
#include <vector>

// The running program itself: its file, its arguments, and programs it starts on their own.
namespace platform {

// The full path of the running program's executable, links resolved (UTF-8; empty when unknown).
// Usable before any application object exists.
std::string executablePath();

// The program's arguments, its own name first, in UTF-8 and usable before any application object
// exists. Windows: from the wide command line (argv is in the ANSI code page there, which loses
// every letter outside it); elsewhere argv's bytes unchanged (UTF-8, as Qt 6 takes the locale to
// be, unless a name is not valid UTF-8: the caller judges that).
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Starts a program with the given arguments (none by default) in the given working folder, on its
// own: it outlives the caller and shares none of its standard streams or other handles (they are
// the null device), so whoever reads the caller's output sees its end when the caller ends. No
// shell is involved. False when it could not be started.
bool startOnItsOwn(const std::string& program, const std::string& folder,
                   const std::vector<std::string>& arguments = {});

// Called by a second start before it hands over: lets the running instance take the foreground,
// which Windows grants only to the process the user started last.
void allowForegroundHandOver();

} // namespace platform
