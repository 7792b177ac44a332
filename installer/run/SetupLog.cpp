/*
 * Appends time-stamped lines to one log file shared by the whole process; the mutex keeps lines
 * from different threads whole.
 */
#include "run/SetupLog.h"

#include <QDateTime>
#include <QFile>
#include <memory>
#include <mutex>

namespace setuplog {

namespace {

std::mutex lock;
std::unique_ptr<QFile> file;

} // namespace

bool open(const QString& path)
{
    std::lock_guard<std::mutex> guard(lock);
    // Opened aside first, so a failed open leaves an earlier log in use.
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    file = std::move(f);
    return true;
}

void close()
{
    std::lock_guard<std::mutex> guard(lock);
    file.reset();
}

void write(const char* kind, const QString& text)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!file)
        return;
    const QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' +
                         QString::fromLatin1(kind) + u' ' + text + u'\n';
    file->write(line.toUtf8());
    // Handed to the system line by line, so a killed run keeps the lines before it.
    file->flush();
}

} // namespace setuplog
