// Fuzz target: any bytes as a FILE_ID.DIZ, reflowed into description lines.
// Checks that every line fits a description line (at most 45 characters)
// and holds no line end; that a line of blanks only is the first part of a
// longer line cut at its last blank (position 35 to 44), never a blank line
// of the text; and that no character but blanks and line ends goes missing
// or comes from nowhere: the text up to a Ctrl+Z, less the blanks, the line
// feeds and the carriage return that ends a line, is what the lines hold,
// less their blanks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/description.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::size_t nonBlank(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += c != ' ';
    return count;
}

// What the lines must hold: the text read as a DOS text file would be.
std::size_t expectedCharacters(std::string_view text) {
    const std::size_t stop = text.find('\x1A');
    const bool stopped = stop != std::string_view::npos;
    if (stopped) text = text.substr(0, stop);
    std::size_t count = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        std::string_view line = text.substr(start, (last ? text.size() : end) - start);
        // The line that Ctrl+Z ends keeps a carriage return at its end.
        if (!(last && stopped) && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        count += nonBlank(line);
        if (last) break;
        start = end + 1;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    const std::vector<std::string> lines = reflowDescription(in);
    std::size_t characters = 0;
    for (const std::string& line : lines) {
        check(line.size() <= 45);
        check(nonBlank(line) > 0 || (line.size() >= 35 && line.size() <= 44));
        check(line.find('\n') == std::string::npos);
        check(line.find('\x1A') == std::string::npos);
        characters += nonBlank(line);
    }
    check(characters == expectedCharacters(text));
    return 0;
}
