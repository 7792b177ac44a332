#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Relative paths ('/'-separated, UTF-8) one after another in one text, with an index to find
// them: the 200,000 paths of a large archive take a few MiB, where a list of strings would take
// several times that.
class PathList
{
public:
    static constexpr std::size_t npos = SIZE_MAX;

    PathList() = default;
    // Takes over paths laid out one after another, `ends[i]` where the ith ends.
    PathList(std::string text, std::vector<std::uint32_t> ends);

    void reserve(std::size_t count, std::size_t bytes);
    // Empty, its memory given back.
    void clear();
    void append(std::string_view path);
    void append(const QString& path);

    std::size_t size() const { return m_ends.size(); }
    // The bytes of all paths together.
    std::size_t bytes() const { return m_text.size(); }
    bool empty() const { return m_ends.empty(); }
    std::string_view at(std::size_t i) const;
    QString text(std::size_t i) const;

    // The first index of the path; npos when it is not listed. The index is made on the first
    // call and kept up to date by append.
    std::size_t find(std::string_view path) const;
    bool contains(std::string_view path) const { return find(path) != npos; }
    std::size_t find(const QString& path) const;

private:
    void index() const;
    void insert(std::size_t i) const;

    std::string m_text;
    std::vector<std::uint32_t> m_ends;
    // Open addressing: slot holds index + 1, 0 for empty; at most half full.
    mutable std::vector<std::uint32_t> m_slots;
};
