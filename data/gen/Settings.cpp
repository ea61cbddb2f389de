// The settings template "Kyv.ini": 8-bit text, CR LF line ends.
#include "Generator.h"

#include <sstream>

namespace {

constexpr size_t MinIniBytes = 11;    // a file of 10 bytes or less reads as empty
constexpr size_t MaxIniBytes = 9998;  // only this much of the file is read
constexpr const char* EndLine = "[end ";
// Keys the first shutdown must add itself (so the insertion path is used).
constexpr const char* KeysLeftOut[] = {"audiovol=", "pagelast="};

}  // namespace

KYV_GEN_STEP(SettingsTemplate, kyvgen::OrderFiles)
{
    const std::string text = ctx.ReadSourceText("Kyv.ini");
    for (unsigned char c : text)
        if (c >= 0x80)
            ctx.Fail("Kyv.ini: only 7-bit characters are allowed");
    bool endLine = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(EndLine, 0) == 0)
            endLine = true;
    if (!endLine)
        ctx.Fail("Kyv.ini: no line begins with \"[end \"");
    for (const char* key : KeysLeftOut)
        if (text.find(key) != std::string::npos)
            ctx.Fail(std::string("Kyv.ini must not hold ") + key);
    std::string out;
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    if (out.size() < MinIniBytes || out.size() > MaxIniBytes)
        ctx.Fail("Kyv.ini: size out of range");
    ctx.WriteBytes("Kyv.ini", std::vector<uint8_t>(out.begin(), out.end()));
}
