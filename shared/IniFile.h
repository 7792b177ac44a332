#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An INI file read whole on construction and rewritten whole by each write.
// Strings are UTF-8; a file in UTF-16 is converted on reading and written back as UTF-16.
class TIniFile
{
public:
    // Reads the file at once. A missing file, or a folder of that name, is no error.
    // A file that exists but cannot be read throws std::runtime_error.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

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

    enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };
    Encoding encoding() const { return encoding_; }

private:
    struct Line
    {
        bool comment = false; // written back as read, never found
        std::string name;     // key name (empty for a comment or a line without "=")
        std::string value;    // value, or the comment's text
    };
    struct Section
    {
        std::string name;
        bool unnamed = false; // the comment block before the first section
        std::vector<Line> lines;
        std::unordered_map<std::string, std::size_t> index; // folded key name -> first line
    };

    void parse(std::string_view text);
    const Section* findSection(std::string_view name) const;
    Section* findSection(std::string_view name);
    static std::string fold(std::string_view s);

    std::string fileName_;
    Encoding encoding_ = Encoding::Utf8;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_; // folded name -> first section
};
