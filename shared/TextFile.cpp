#include "TextFile.h"
// Placeholder until the text-file implementation lands.
namespace textfile {
std::string readBytes(const std::string&) { return {}; }
Lines readLines(const std::string&) { return {}; }
std::vector<std::string> splitLines(const std::string&) { return {}; }
void writeBytes(const std::string&, const std::string&) {}
void writeLines(const std::string&, const std::vector<std::string>&, bool) {}
} // namespace textfile
