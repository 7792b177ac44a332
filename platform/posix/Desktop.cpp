// The desktop session on POSIX: the user from the password database, programs started detached
// and documents handed to the desktop's handlers by the rules of OpenDecision.h.
#include "Desktop.h"
#include "OpenDecision.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QThreadPool>
#include <QUrl>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

class PosixDesktop : public Desktop
{
public:
    bool userName(std::string& name) override;
    void shellOpen(const std::string& command) override;
    bool openDocument(const std::string& text) override;
    void shellOpenLater(const std::string& command,
                        std::function<void(const std::string&)> done) override;
    void openDocumentLater(const std::string& text, std::function<void(bool)> done) override;
};

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Empty when it started or opened, else why not.
std::string carryOut(const posix::OpenAction& action)
{
    switch (action.kind) {
    case posix::OpenAction::Start:
        return QProcess::startDetached(action.program, {}) ? std::string()
                                                           : "the program could not be started";
    case posix::OpenAction::Open:
        return QDesktopServices::openUrl(action.url) ? std::string() : "no program opened it";
    case posix::OpenAction::Nothing:
        break;
    }
    return "no such program, file, folder or address";
}

// Runs decide off the calling thread, then then(result) on the application's thread.
template <typename T> void decideLater(std::function<T()> decide, std::function<void(T)> then)
{
    // The application waits for the pool's threads before it goes.
    QObject* app = QCoreApplication::instance();
    QThreadPool::globalInstance()->start(
        [decide = std::move(decide), then = std::move(then), app]() mutable {
            T result = decide();
            if (app)
                QMetaObject::invokeMethod(
                    app, [then = std::move(then), result = std::move(result)] { then(result); },
                    Qt::QueuedConnection);
        });
}

} // namespace

bool PosixDesktop::userName(std::string& name)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry = {};
    struct passwd* result = nullptr;
    int rc;
    while ((rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result)) ==
               ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (rc != 0 || !result || !entry.pw_name || !*entry.pw_name)
        return false;
    name = entry.pw_name;
    return true;
}

void PosixDesktop::shellOpen(const std::string& command)
{
    carryOut(posix::decideShellOpen(fromUtf8(command)));
}

bool PosixDesktop::openDocument(const std::string& text)
{
    if (text.empty())
        return false;
    const QUrl url = posix::documentUrl(fromUtf8(text));
    return url.isValid() && QDesktopServices::openUrl(url);
}

void PosixDesktop::shellOpenLater(const std::string& command,
                                  std::function<void(const std::string&)> done)
{
    const QString text = fromUtf8(command);
    decideLater<posix::OpenAction>(
        [text] { return posix::decideShellOpen(text); },
        [done = std::move(done)](const posix::OpenAction& action) { done(carryOut(action)); });
}

void PosixDesktop::openDocumentLater(const std::string& text, std::function<void(bool)> done)
{
    if (text.empty()) {
        done(false);
        return;
    }
    const QString document = fromUtf8(text);
    decideLater<QUrl>([document] { return posix::documentUrl(document); },
                      [done = std::move(done)](const QUrl& url) {
                          done(url.isValid() && QDesktopServices::openUrl(url));
                      });
}

std::unique_ptr<Desktop> createDesktop()
{
    return std::make_unique<PosixDesktop>();
}

} // namespace platform
