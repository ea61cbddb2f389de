// The language file "Kyv.txt" from data/src/Kyv.lang.
#include "Generator.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace {

constexpr size_t MaxLanguageBytes = 16384;  // the reader uses no more than this
constexpr int MaxTags = 128;                // the table has room for this many entries
constexpr int ClosingTag = 9999;            // the extra tag that ends the last text

std::string Tag(int number)
{
    char buf[16];
    // Leading zeros keep every four-digit tag the same length: 7 gives "<#0007>", seven
    // characters, well inside buf.
    std::snprintf(buf, sizeof buf, "<#%04d>", number);
    return buf;
}

}  // namespace

KYV_GEN_STEP(LanguageFile, kyvgen::OrderFiles)
{
    const std::string src = ctx.ReadSourceText("Kyv.lang");
    std::map<int, std::string> entries;
    std::istringstream lines(src);
    int lineNo = 0;
    for (std::string line; std::getline(lines, line);) {
        ++lineNo;
        // getline cuts at '\n' only, so a source saved with CRLF would otherwise leave '\r' at the
        // end of each text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const auto bar = line.find('|');
        const std::string where = "Kyv.lang line " + std::to_string(lineNo) + ": ";
        // find gives the first bar, or npos when there is none, so both cases fail here and later
        // bars belong to the text. A bar at index 4 puts the four digits and substr(5) in range;
        // the text may be empty.
        if (bar != 4)
            ctx.Fail(where + "expected NNNN|text");
        int number = 0;
        for (size_t i = 0; i < 4; ++i) {
            if (line[i] < '0' || line[i] > '9')
                ctx.Fail(where + "entry number must be four digits");
            number = number * 10 + (line[i] - '0');
        }
        const std::string text = line.substr(5);
        if (text.find("<#") != std::string::npos)
            ctx.Fail(where + "text holds \"<#\"");
        if (number == ClosingTag)
            ctx.Fail(where + "9999 is the closing tag");
        // emplace leaves the first entry in place and reports false when the number is already
        // there.
        if (!entries.emplace(number, text).second)
            ctx.Fail(where + "entry " + std::to_string(number) + " twice");
    }
    if (entries.empty())
        ctx.Fail("Kyv.lang: no entries");
    // The closing tag takes a slot too: 127 entries + 1 = 128 pass, 128 entries fail.
    if (static_cast<int>(entries.size()) + 1 > MaxTags)
        ctx.Fail("Kyv.lang: more than 127 entries");
    std::string out;
    // The map runs in ascending number, so source order does not matter and 9999 comes last.
    for (const auto& [number, text] : entries)
        out += Tag(number) + text + "\n";
    out += Tag(ClosingTag) + "\n";
    const std::string where = "Kyv.txt";
    const std::vector<uint8_t> bytes = [&] {
        std::string crlf;
        for (char c : out) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        return kyvgen::EncodeUtf16Le(kyvgen::DecodeUtf8(crlf), true);
    }();
    if (bytes.size() > MaxLanguageBytes)
        ctx.Fail("Kyv.txt would be " + std::to_string(bytes.size()) + " bytes, more than 16384");
    ctx.WriteBytes(where, bytes);
}
