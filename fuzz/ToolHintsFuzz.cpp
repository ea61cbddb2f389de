// Tool-set hint files ("<>"-separated UTF-16 text) through the hint parser, as loading a set reads
// them.
#include "FuzzKit.h"

#include "app/ToolPanel.h"
#include "platform/Files.h"

#include <algorithm>

// Turns arbitrary bytes into text, parses it as a hint file and checks that the count, the title
// and the hint array agree with each other.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = Utf16LeToWide(data, std::min(size, static_cast<size_t>(ToolHintFileMaxBytes)));
    std::wstring title;
    std::wstring hints[MaxTools];
    const int n = ParseToolHintText(text, &title, hints);
    FuzzCheck(n >= 0 && n <= MaxToolHints, "hints: count within 0..69");
    FuzzCheck(title.find(L'\r') == std::wstring::npos, "hints: the title ends at the first CR");
    for (int i = 0; i < MaxTools; ++i) {
        FuzzCheck(hints[i].size() <= text.size(), "hints: a hint is a piece of the text");
        // With n = 2, hints[0] and hints[1] may hold text, while hints[2] and later must still be
        // empty.
        FuzzCheck(i < n || hints[i].empty(), "hints: nothing beyond the count");
    }
    return 0;
}
