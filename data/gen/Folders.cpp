// The sub-folders of the program folder.
#include "Generator.h"

KYV_GEN_STEP(ProgramFolders, kyvgen::OrderFolders)
{
    for (const char* folder : {"Img", "Ins", "Txt", "Fig", "Pdf"})
        ctx.MakeFolder(folder);
}
