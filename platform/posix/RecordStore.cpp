#include "RecordStore.h"

#include <QDir>

namespace platform::posix {

namespace {

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

void appendEscaped(std::string& out, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0x0F];
}

// Percent escapes for what the INI text cannot hold as it stands.
std::string percentEncode(const std::string& s, bool (*needs)(const std::string&, std::size_t))
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '%' || isControl(c) || (needs && needs(s, i)))
            appendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecode(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool startsWithNoCase(const std::string& s, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= s.size())
            return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The type tags of exported registry files; a value that starts with one holds another type.
bool hasOtherTypeTag(const std::string& s)
{
    if (startsWithNoCase(s, "dword:") || startsWithNoCase(s, "qword:") ||
        startsWithNoCase(s, "hex:"))
        return true;
    if (!startsWithNoCase(s, "hex("))
        return false;
    std::size_t i = 4;
    while (i < s.size() && hexDigit(s[i]) >= 0)
        ++i;
    return i > 4 && s.compare(i, 2, "):") == 0;
}

// Texts the string-value escape is needed for: line breaks and other control characters (a tab
// is kept as it is), and texts that would read as the escape or as another type.
bool needsEscapedForm(const std::string& s)
{
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && isControl(c))
            return true;
    }
    return startsWithNoCase(s, "sz:") || startsWithNoCase(s, "dword:") ||
           startsWithNoCase(s, "qword:") || startsWithNoCase(s, "hex:") ||
           startsWithNoCase(s, "hex(");
}

bool nameNeedsEscape(const std::string& s, std::size_t i)
{
    const char c = s[i];
    if (c == '=')
        return true;
    if (i == 0 && (c == ';' || c == '['))
        return true;
    return c == ' ' && (i == 0 || i + 1 == s.size());
}

} // namespace

QString recordStoreFile()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative values are to be ignored by the XDG rules.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QLatin1String("/.config");
    return base + QLatin1String("/kestrovane-setup/install-records.ini");
}

QString storeSection(const std::string& keyPath)
{
    // The key path starts at the root of the user's hive: a leading separator changes nothing.
    std::size_t start = 0;
    while (start < keyPath.size() && keyPath[start] == '\\')
        ++start;
    if (start == keyPath.size())
        return QStringLiteral("\\");
    return fromUtf8(percentEncode(keyPath.substr(start), nullptr));
}

std::string storeName(const std::string& name)
{
    // The default (unnamed) value: a lone "%" is nothing that the escapes can produce.
    if (name.empty())
        return "%";
    return percentEncode(name, nameNeedsEscape);
}

std::string storeString(const std::string& value)
{
    // Quotes keep blanks at the ends; reading removes them again.
    if (needsEscapedForm(value))
        return "\"sz:" + percentEncode(value, nullptr) + '"';
    return '"' + value + '"';
}

bool parseStoredString(const std::string& stored, std::string& value)
{
    if (startsWithNoCase(stored, "sz:")) {
        value = percentDecode(stored.substr(3));
        return true;
    }
    if (hasOtherTypeTag(stored))
        return false;
    value = stored;
    return true;
}

std::vector<std::string> withoutRecord(const std::vector<std::string>& lines,
                                       const std::string& keyPath, const std::string& valueName)
{
    const auto trimmed = [](const std::string& s) {
        const auto first = s.find_first_not_of(" \t");
        if (first == std::string::npos)
            return std::string();
        return s.substr(first, s.find_last_not_of(" \t") - first + 1);
    };
    const auto same = [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) ==
               0;
    };
    const auto isHeader = [&](const std::string& line) {
        const std::string t = trimmed(line);
        return t.size() >= 2 && t.front() == '[' && t.back() == ']';
    };
    const std::string section = storeSection(keyPath).toStdString();
    const std::string name = storeName(valueName);

    // The first section of that name is the key, as reading takes it.
    std::size_t begin = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trimmed(lines[i]);
        if (isHeader(lines[i]) && same(trimmed(t.substr(1, t.size() - 2)), section)) {
            begin = i;
            break;
        }
    }
    if (begin == lines.size())
        return lines;
    std::size_t end = begin + 1;
    while (end < lines.size() && !isHeader(lines[end]))
        ++end;

    std::vector<std::string> kept;
    bool otherEntries = false;
    for (std::size_t i = begin + 1; i < end; ++i) {
        const std::string t = trimmed(lines[i]);
        const auto eq = t.find('=');
        const bool entry = !t.empty() && t[0] != ';' && eq != std::string::npos;
        if (entry && same(trimmed(t.substr(0, eq)), name))
            continue;
        otherEntries = otherEntries || entry;
        kept.push_back(lines[i]);
    }
    std::vector<std::string> out(lines.begin(), lines.begin() + static_cast<long>(begin));
    if (otherEntries) {
        out.push_back(lines[begin]);
        out.insert(out.end(), kept.begin(), kept.end());
    }
    out.insert(out.end(), lines.begin() + static_cast<long>(end), lines.end());
    return out;
}

} // namespace platform::posix
