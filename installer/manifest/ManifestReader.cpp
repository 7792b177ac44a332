// The list of installed files read line by line.
#include "manifest/Manifest.h"

#include "uninstall/SafeFolder.h"

#include <QDir>
#include <stdexcept>

namespace manifest {

namespace {

// Turns the stored list back into entries, holding only a window of the file in memory. The
// constructor opens the list and steps over a byte order mark; next() then takes lines from
// nextLine(), which has fill() read another piece when no finished line is left, and passes them
// to parse(). These steps share m_buffer, the offset m_start of the first unread byte, and m_end.
// A malformed line throws with its number instead of being skipped, and read() runs the same loop
// to collect a whole Manifest.
constexpr std::size_t kPiece = 64 * 1024;

std::runtime_error refused(const QString& file, const QString& why)
{
    return std::runtime_error(QStringLiteral("The list of installed files \"%1\" is damaged: %2")
                                  .arg(QDir::toNativeSeparators(file), why)
                                  .toStdString());
}

std::runtime_error unreadable(const QString& file)
{
    return std::runtime_error(QStringLiteral("Unable to open file \"%1\"")
                                  .arg(QDir::toNativeSeparators(file))
                                  .toStdString());
}

enum class Line { Nothing, Entry, Parents };

// One line of the list: an entry, the count of parent folders, or nothing (empty, a comment).
Line parse(std::string_view raw, int number, const QString& file, Entry& e, int& parents)
{
    if (raw.empty() || raw[0] == ';')
        return Line::Nothing;
    const QStringList fields =
        QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).split(u'\t');
    const QString where = QStringLiteral("line %1").arg(number);
    const bool saved = fields[0] == QLatin1String("saved");
    // A file's line may end in its identity as placed.
    const bool identified = !saved && fields.size() == 5 && fields[0] == QLatin1String("file");
    // A saved line needs its fifth field, while a file line may lack one and then keeps identity
    // 0. Folder and parents lines have exactly four.
    if (fields.size() != (saved || identified ? 5 : 4))
        throw refused(file, where + QStringLiteral(" is not an entry"));
    // Callers reuse one Entry, so it is reset here; otherwise a file's identity or hash would
    // carry over to the next line's entry.
    e = Entry{};
    e.path = fields[3];
    e.saved = saved;
    if (saved) {
        e.backup = fields[4];
        // isSafePath() accepts ".", but a backup has to name a file inside the folder, so "." is
        // refused separately.
        if (!isSafePath(e.backup) || e.backup == QLatin1String("."))
            throw refused(
                file,
                where + QStringLiteral(" names \"%1\", outside the install folder").arg(e.backup));
    }
    if (!isSafePath(e.path))
        throw refused(
            file, where + QStringLiteral(" names \"%1\", outside the install folder").arg(e.path));
    if (fields[0] == QLatin1String("parents")) {
        bool ok = false;
        const int count = fields[1].toInt(&ok);
        if (!ok || count < 1 || count > kMaxCreatedParents || e.path != QLatin1String("."))
            throw refused(file, where + QStringLiteral(" is not an entry"));
        parents = count;
        return Line::Parents;
    }
    // Only a folder entry may have the path ".", the install folder itself.
    if (fields[0] == QLatin1String("folder")) {
        e.folder = true;
    } else if ((fields[0] == QLatin1String("file") || saved) && e.path != QLatin1String(".")) {
        bool ok = false;
        e.size = fields[1].toLongLong(&ok);
        const QByteArray hex = fields[2].toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        // fromHex() skips characters that are not hex digits: 64 characters with one bad one leave
        // 63 digits, which still decode to 32 bytes. Encoding the bytes again and comparing
        // catches that.
        if (!ok || e.size < 0 || hex.size() != 64 || bytes.size() != 32 ||
            bytes.toHex() != hex.toLower())
            throw refused(file, where + QStringLiteral(" is not an entry"));
        std::copy(bytes.begin(), bytes.end(), e.sha256.begin());
        if (identified) {
            const QString& id = fields[4];
            e.identity = id.toULongLong(&ok, 16);
            // The writer pads to 16 lower-case digits and leaves out an identity of 0, which means
            // not known, so a 0 here is refused.
            if (!ok || id.size() != 16 || e.identity == 0 || id != id.toLower())
                throw refused(file, where + QStringLiteral(" is not an entry"));
        }
    } else {
        throw refused(file, where + QStringLiteral(" is not an entry"));
    }
    return Line::Entry;
}

} // namespace

Reader::Reader(const QString& folder)
    : m_file(QDir(folder).filePath(QString::fromLatin1(kFileName)))
{
    // The list is read without following a link at its name or above it.
    m_root = safefolder::Folder::open(folder);
    if (m_root)
        m_in = m_root->openFile(QString::fromLatin1(kFileName));
    if (!m_in)
        throw unreadable(m_file);
    if (!m_in->ownedHere())
        throw std::runtime_error(QStringLiteral("The list of installed files \"%1\" cannot be "
                                                "trusted: it is not a plain file of this user's. "
                                                "Nothing was changed.")
                                     .arg(m_file)
                                     .toStdString());
    // One read may return fewer than three bytes, so reading goes on until the mark can be
    // compared or the file ends.
    while (!m_end && m_buffer.size() < 3)
        fill();
    if (m_buffer.compare(0, 3, "\xEF\xBB\xBF") == 0)
        m_start = 3;
}

Reader::~Reader() = default;

// More of the file after what is left; false at its end.
bool Reader::fill()
{
    // Dropping the consumed bytes moves the rest to the front, which invalidates offsets into the
    // buffer and any line nextLine() returned earlier.
    m_buffer.erase(0, m_start);
    m_start = 0;
    const std::size_t had = m_buffer.size();
    m_buffer.resize(had + kPiece);
    const qint64 n = m_in->read(m_buffer.data() + had, static_cast<qint64>(kPiece));
    if (n < 0)
        throw unreadable(m_file);
    m_buffer.resize(had + static_cast<std::size_t>(n));
    // Only a read of 0 bytes is the end; a short read is not.
    m_end = n == 0;
    return !m_end;
}

// A line ends at LF, CR or CR LF.
bool Reader::nextLine(std::string_view& line)
{
    for (;;) {
        // Searched afresh from m_start on each pass, since fill() shifts the buffer. A line longer
        // than a piece makes the buffer grow until its end is found.
        const std::size_t end = m_buffer.find_first_of("\r\n", m_start);
        // A CR last in what was read may be followed by its LF.
        if (end != std::string::npos && (m_end || end + 1 < m_buffer.size())) {
            line = std::string_view(m_buffer).substr(m_start, end - m_start);
            const bool pair =
                m_buffer[end] == '\r' && end + 1 < m_buffer.size() && m_buffer[end + 1] == '\n';
            // For "a\r\nb" from 0, the line is "a", end is 1 and the next line starts at 3.
            m_start = end + (pair ? 2 : 1);
            return true;
        }
        // The last line may lack a line end; it is still returned once.
        if (m_end) {
            if (m_start >= m_buffer.size())
                return false;
            line = std::string_view(m_buffer).substr(m_start);
            m_start = m_buffer.size();
            return true;
        }
        fill();
    }
}

bool Reader::next(Entry& entry)
{
    std::string_view line;
    while (nextLine(line)) {
        // Blank and comment lines count too, so an error gives the line's place in the file.
        if (parse(line, ++m_number, m_file, entry, m_parents) == Line::Entry)
            return true;
    }
    return false;
}

Manifest read(const QString& folder)
{
    Reader reader(folder);
    Manifest m;
    Entry e;
    while (reader.next(e))
        m.entries.push_back(std::move(e));
    // Taken after the loop because the writer puts the parents line last.
    m.createdParents = reader.createdParents();
    return m;
}

} // namespace manifest
