// Fuzz target: an archiver command template and the three values put into
// it (the input split at its first three NUL bytes: template, source,
// destination path, destination file). Checks that the values never change
// where they go: the command is the one that stand-in values give, each
// stand-in replaced by the value quoted; and that each quoted value is one
// word for the shell that reads back as the value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/archivers.h"
#include "wnbbase/processrunner.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The word as the shell reads it: quoted text between single quotes, and
// between them nothing but the escaped quote \'. Nothing when it is not
// one such word.
bool readQuotedWord(std::string_view word, std::string& value) {
    value.clear();
    std::size_t at = 0;
    while (at < word.size()) {
        if (word[at] == '\'') {
            const std::size_t close = word.find('\'', at + 1);
            if (close == std::string_view::npos) return false;
            value.append(word.substr(at + 1, close - at - 1));
            at = close + 1;
        } else if (word.substr(at, 2) == "\\'") {
            value += '\'';
            at += 2;
        } else {
            return false;
        }
    }
    return true;
}

// The text with each of the words in `from` replaced by its partner in
// `to`, in one pass from the left, so that a word put in is not looked at
// again.
std::string replaceWords(std::string_view text, const std::vector<std::string>& from,
                         const std::vector<std::string>& to) {
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (std::size_t i = 0; i < from.size() && !replaced; ++i) {
            if (text.substr(at, from[i].size()) != from[i]) continue;
            result += to[i];
            at += from[i].size();
            replaced = true;
        }
        if (!replaced) result += text[at++];
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && parts.size() < 4)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(4);
    const std::string& commandTemplate = parts[0];
    const CommandValues values{parts[1], parts[2], parts[3]};

    for (const std::string& value : {values.source, values.destinationPath, values.destinationFile}) {
        std::string read;
        check(readQuotedWord(shellQuoted(value), read));
        check(read == value);
    }

    // Stand-ins that neither the template nor the values can hold: the
    // input was split at its NUL bytes.
    const CommandValues standIns{std::string("\0S", 2), std::string("\0P", 2), std::string("\0F", 2)};
    const std::string expected = replaceWords(
        fillCommandTemplate(commandTemplate, standIns),
        {shellQuoted(standIns.source), shellQuoted(standIns.destinationPath), shellQuoted(standIns.destinationFile)},
        {shellQuoted(values.source), shellQuoted(values.destinationPath), shellQuoted(values.destinationFile)});
    check(fillCommandTemplate(commandTemplate, values) == expected);
    return 0;
}
