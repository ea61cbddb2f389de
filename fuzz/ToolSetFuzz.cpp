// Tool-set ".def" files: the decoder, then every decoded tool's command through the command checks
// and the readout and compartment look-ups that loading a set does.
#include "FuzzKit.h"

#include "app/ToolPanel.h"
#include "model/CirculationModel.h"

#include <memory>

// Decodes arbitrary bytes into a freshly reset tool table. When the decoder accepts them, each
// stored command goes through the shared command check, the readout look-up and the compartment
// look-up; a refused input ends after one check on the table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto table = std::make_unique<ToolSetTable>();
    ResetToolSetTable(*table);
    const ToolDefError error = DecodeToolSetFile(data, size, *table);
    if (error != ToolDefError::None) {
        // A reset table already counts one tool, so 1 is the untouched state here, not 0.
        FuzzCheck(table->Count == 1, "tool set: a refused file leaves the table as it was");
        return 0;
    }
    FuzzCheck(table->Count >= 1 && table->Count <= MaxTools, "tool set: count within 1..72");
    for (int i = 0; i < table->Count; ++i) {
        const ToolRecord& tool = table->Tools[i];
        const std::wstring_view command(tool.Command);
        // The view ends at the first zero, so its length shows whether that zero lies inside the
        // command's buffer.
        FuzzCheck(command.size() < static_cast<size_t>(ToolCommandChars), "tool set: terminated command");
        FuzzCheckCommand(command);
        const size_t rpt = command.find(L"set_rpt=");
        if (rpt != std::wstring_view::npos) {
            const int kind = ReadoutKindOf(command.substr(rpt));
            FuzzCheck(kind >= ReadoutNone && kind <= ReadoutCsfBolus, "tool set: readout kind");
        }
        const int c = CCirculationModel::CompartmentFromCommandName(tool.Command);
        FuzzCheck(c >= 0 && c < CompartmentCount, "tool set: compartment of the command");
    }
    return 0;
}
