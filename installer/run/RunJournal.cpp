#include "run/RunJournal.h"

#include "TextFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const char kHeader[] = "kvsetup-run 1";

// One name per install folder, however it was spelled.
QString folderKey(const QString& folder)
{
    // Letter case set aside: at worst two folders of one spelling share a lock, and a journal
    // names its folder exactly.
    const QString clean =
        QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(folder).absoluteFilePath())).toLower();
    return QString::fromLatin1(
        QCryptographicHash::hash(clean.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

QString escaped(QString text)
{
    return text.replace(u'\\', QLatin1String("\\\\"))
        .replace(u'\n', QLatin1String("\\n"))
        .replace(u'\t', QLatin1String("\\t"));
}

QString unescaped(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar c = text[++i];
            out += c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

QString RunJournal::store()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kestrovane-setup/runs");
}

RunJournal::RunJournal(const QString& folder)
    : m_file(store() + u'/' + folderKey(folder) + QStringLiteral(".run"))
{
}

bool RunJournal::exists() const
{
    return QFileInfo::exists(m_file);
}

bool RunJournal::load(RunState& s) const
{
    std::string bytes;
    try {
        bytes = textfile::readBytes(m_file.toStdString());
    } catch (const std::exception&) {
        return false;
    }
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() || lines.first() != QLatin1String(kHeader))
        return false;
    for (const QString& line : lines.mid(1)) {
        const QStringList f = line.split(u'\t');
        const QString k = f.value(0);
        const QString v = unescaped(f.value(1));
        if (k == QLatin1String("folder"))
            s.folder = v;
        else if (k == QLatin1String("created"))
            s.createdRoot = v;
        else if (k == QLatin1String("update"))
            s.update = v == QLatin1String("1");
        else if (k == QLatin1String("phase"))
            s.phase = v == QLatin1String("listed") ? RunState::Listed : RunState::Begun;
        else if (k == QLatin1String("app"))
            s.product.appName = v;
        else if (k == QLatin1String("company"))
            s.product.companyName = v;
        else if (k == QLatin1String("link"))
            s.product.linkName = v;
        else if (k == QLatin1String("version"))
            s.product.version = v;
        else if (k == QLatin1String("program"))
            s.programName = v;
        else if (k == QLatin1String("shortcut"))
            s.shortcut = v == QLatin1String("1");
        else if (k == QLatin1String("menu"))
            s.menu = v == QLatin1String("1");
        else if (k == QLatin1String("icon"))
            s.product.iconName = v;
        else if (k == QLatin1String("site"))
            s.product.siteUrl = v;
        else if (k == QLatin1String("parents"))
            s.createdParents = v.toInt();
        else if (k == QLatin1String("installer"))
            s.installerFolder = v;
        else if (k == QLatin1String("archive"))
            s.archive = v;
        else if (k == QLatin1String("aside") && f.size() == 4)
            s.setAside.push_back({v, unescaped(f.value(2)),
                                  static_cast<RunState::SetAside::Kind>(f.value(3).toInt())});
    }
    return !s.folder.isEmpty();
}

void RunJournal::save(const RunState& s) const
{
    QStringList lines{QString::fromLatin1(kHeader)};
    const auto add = [&lines](const char* k, const QString& v) {
        lines << QString::fromLatin1(k) + u'\t' + escaped(v);
    };
    add("folder", s.folder);
    add("created", s.createdRoot);
    add("update", s.update ? QStringLiteral("1") : QStringLiteral("0"));
    add("phase", s.phase == RunState::Listed ? QStringLiteral("listed") : QStringLiteral("begun"));
    add("app", s.product.appName);
    add("company", s.product.companyName);
    add("link", s.product.linkName);
    add("version", s.product.version);
    add("program", s.programName);
    add("shortcut", s.shortcut ? QStringLiteral("1") : QStringLiteral("0"));
    add("menu", s.menu ? QStringLiteral("1") : QStringLiteral("0"));
    add("icon", s.product.iconName);
    add("site", s.product.siteUrl);
    add("parents", QString::number(s.createdParents));
    add("installer", s.installerFolder);
    add("archive", s.archive);
    for (const RunState::SetAside& a : s.setAside)
        lines << QStringLiteral("aside\t") + escaped(a.path) + u'\t' + escaped(a.backup) + u'\t' +
                     QString::number(static_cast<int>(a.kind));
    QDir().mkpath(store());
    textfile::writeBytes(m_file.toStdString(), (lines.join(u'\n') + u'\n').toStdString());
}

void RunJournal::remove() const
{
    QFile::remove(m_file);
}

RunLock::RunLock(const QString& folder)
{
    m_lock = std::make_unique<QLockFile>(RunJournal::store() + u'/' + folderKey(folder) +
                                         QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0); // held for a whole run however long; only a dead owner frees it
    // A second try when the store went between making it and locking: another run's end
    // removes it when it is empty.
    for (int attempt = 0; attempt < 2 && !m_acquired; ++attempt) {
        QDir().mkpath(RunJournal::store());
        m_acquired = m_lock->tryLock(0);
        if (m_lock->error() == QLockFile::LockFailedError)
            break;
    }
}

RunLock::~RunLock()
{
    m_lock.reset();
    // Only empty folders go: another run's lock or journal keeps them.
    const QString store = RunJournal::store();
    if (QDir().rmdir(store))
        QDir().rmdir(QFileInfo(store).absolutePath());
}
