#pragma once

#include <functional>
#include <memory>
#include <string>

// The user's desktop session: who the user is, and starting programs or opening documents with
// the desktop's default handlers. Plain C++ with UTF-8 strings, so that the Windows
// implementation needs no Qt; one implementation per OS is chosen by the build.
namespace platform {

class Desktop
{
public:
    virtual ~Desktop() = default;

    // Name of the user the process runs as; false when it cannot be read.
    virtual bool userName(std::string& name) = 0;

    // Starts a program or opens a document, folder or address: the whole command is one file,
    // with no arguments, never passed through a shell. The outcome is not reported.
    virtual void shellOpen(const std::string& command) = 0;

    // Hands the text to the desktop's default handler; true when the handler accepted it.
    // An empty text gives false at once.
    virtual bool openDocument(const std::string& text) = 0;

    // The same two without holding the caller: whatever may take time (asking the desktop for
    // a handler, with a time limit) runs off the caller's thread; the opening itself and done
    // come back on the caller's thread, through its event loop. Where nothing takes time, they
    // are done at once. shellOpenLater's done gets an empty text when the program started or the
    // document opened, else why not ("no such program, file or folder").
    virtual void shellOpenLater(const std::string& command,
                                std::function<void(const std::string& failure)> done) = 0;
    virtual void openDocumentLater(const std::string& text, std::function<void(bool)> done) = 0;
};

// The implementation for the OS the program was built for.
std::unique_ptr<Desktop> createDesktop();

} // namespace platform
