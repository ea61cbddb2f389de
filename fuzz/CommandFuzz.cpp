// Command strings (UTF-16LE, one per line or zero-separated, as tool-set files and pages carry
// them) through the readers, splitting, group prefixes, layout numbers and the "_pdf_" and "_www_"
// checks.
#include "FuzzKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const std::wstring& command : FuzzTextLines(data, size))
        FuzzCheckCommand(command);
    return 0;
}
