#pragma once

#include "Desktop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fake {

// What the desktop was asked, and how it answers. Shared, so that a test reads it after the
// window that owned the fake is gone.
struct DesktopCalls
{
    std::vector<std::string> shellOpened; // shellOpen, shellOpenLater
    std::vector<std::string> documents;   // openDocument, openDocumentLater
    bool acceptDocuments = true;          // the handler's answer for a text that is not empty
    std::string runFailure;               // shellOpenLater's answer: empty, it started
    bool knowsUser = true;
    std::string user = "tester";
};

// Starts and opens nothing; the "later" calls are done at once.
class FakeDesktop : public platform::Desktop
{
public:
    explicit FakeDesktop(std::shared_ptr<DesktopCalls> calls = std::make_shared<DesktopCalls>())
        : calls(std::move(calls))
    {
    }

    std::shared_ptr<DesktopCalls> calls;

    bool userName(std::string& name) override
    {
        if (!calls->knowsUser)
            return false;
        name = calls->user;
        return true;
    }
    void shellOpen(const std::string& command) override { calls->shellOpened.push_back(command); }
    bool openDocument(const std::string& text) override
    {
        calls->documents.push_back(text);
        return !text.empty() && calls->acceptDocuments;
    }
    void shellOpenLater(const std::string& command,
                        std::function<void(const std::string&)> done) override
    {
        shellOpen(command);
        done(calls->runFailure);
    }
    void openDocumentLater(const std::string& text, std::function<void(bool)> done) override
    {
        done(openDocument(text));
    }
};

} // namespace fake
