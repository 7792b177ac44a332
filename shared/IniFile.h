#pragma once

#include "TextEncoding.h"
#include "TextFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An INI file read whole on construction and rewritten whole by each write.
// Strings are UTF-8; a file in UTF-16 is converted on reading and written back as UTF-16.
class TIniFile
{
public:
    // Reads the file at once. A missing file, or a folder of that name, is no error.
    // A file that exists but cannot be read throws std::runtime_error; so does a link at the
    // name when links are not followed (the writes then replace the link itself).
    explicit TIniFile(std::string fileName, textfile::Links links = textfile::Links::Followed);

    const std::string& FileName() const { return m_fileName; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    long long ReadInteger(std::string_view section, std::string_view key, long long def) const;

    // Sets or adds the key (a missing section is appended), then rewrites the whole file.
    // Throws std::runtime_error when the file cannot be written.
    void WriteInteger(std::string_view section, std::string_view key, long long value);
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Clears the list, then adds every section name / every key name of the section, in file order.
    void ReadSections(std::vector<std::string>& list) const;
    void ReadSection(std::string_view section, std::vector<std::string>& list) const;

    bool SectionExists(std::string_view section) const;

    // Rewrites the whole file from the object's contents.
    void UpdateFile();

    using Encoding = textfile::Encoding;
    Encoding encoding() const { return m_encoding; }

private:
    // Names and values are kept as spans of one text buffer: the file's text as read, followed by
    // whatever the writes added. Offsets (not pointers) keep copies and moves safe.
    struct Span
    {
        std::size_t off = 0;
        std::size_t len = 0;
    };
    struct Line
    {
        Span name;                 // key name; empty for raw lines and lines without "="
        Span value;                // the value, or the whole line when raw
        std::uint32_t section = 0; // index into m_sections
        bool raw = false;          // comment or unnamed-block line: written back as read
    };
    struct Section
    {
        Span name;
        bool unnamed = false;             // the comment block before the first section
        std::size_t begin = 0, end = 0;   // its lines as read, in m_lines
        std::vector<std::uint32_t> added; // lines added later by writes, in m_lines
    };
    // Open-addressing hash table of item numbers, built once while reading so that a lookup
    // costs one probe sequence instead of a scan of the file. The first occurrence wins.
    struct Index
    {
        std::vector<std::uint64_t> table; // (hash << 32) | (item + 1); 0 = free
        std::size_t count = 0;
        void reserve(std::size_t items);
        void prefetch(std::uint64_t hash) const;
        template <class Eq> std::uint32_t find(std::uint64_t hash, Eq eq) const;
        template <class Eq> void insertFirst(std::uint64_t hash, std::uint32_t item, Eq eq);
    };
    static constexpr std::uint32_t npos = 0xFFFFFFFFu;

    void parse(std::size_t from);
    std::string_view view(Span s) const { return std::string_view(m_text).substr(s.off, s.len); }
    Span append(std::string_view s);
    std::uint32_t findSection(std::string_view name) const;
    // The value without an enclosing quote pair; false when section or key is absent.
    bool lookup(std::string_view section, std::string_view key, std::string_view& value) const;
    std::uint32_t findKey(std::uint32_t section, std::string_view name) const;
    void indexSection(std::uint32_t section);
    void indexKey(std::uint32_t line);
    void indexKeys(std::size_t named); // every named entry of m_lines, after reading
    std::string serialize() const;

    std::string m_fileName;
    textfile::Links m_links = textfile::Links::Followed;
    Encoding m_encoding = Encoding::Utf8;
    std::string m_text;
    std::vector<Line> m_lines;
    std::vector<Section> m_sections;
    Index m_sectionIndex; // folded section name -> first section of that name
    Index m_keyIndex;     // (section, folded key name) -> first line of that name
};
