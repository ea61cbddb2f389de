/*
 * Translates between compartment names and compartment indices through constant tables. Command
 * names are searched in one table and a miss answers 0; segment-file names are searched in blocks
 * that an approach mask switches on, and a miss answers -1. Both searches accept a table text
 * anywhere in the input and take the first entry that fits, so table order decides when a text
 * holds several names. For the way back, NamesByIndex is filled from the display and command
 * tables at compile time and the getters read it by index. Nothing here changes at run time.
 */
#include "model/CompartmentNames.h"

#include <cstring>
#include <cwchar>

namespace {

using namespace Compartment;

// Row order has no effect in DisplayNames, which is only copied by index, but in CommandNames it
// is the search order. The names are literals, so pointers handed out by the getters stay valid
// for the whole run and must not be freed.
struct IndexName {
    int index;
    const wchar_t* name;
};

// Display names by index; indices not listed are empty.
constexpr IndexName DisplayNames[] = {
    {LA, L"LA"},
    {LV, L"LV"},
    {AscAo, L"AscAo"},
    {ArcAo1, L"ArcAo1"},
    {ArcAo2, L"ArcAo2"},
    {ThorAo, L"ThorAo"},
    {AbdAo1, L"AbdAo1"},
    {AbdAo2, L"AbdAo2"},
    {Abdominal, L"Abdominal"},
    {AbdAo3, L"AbdAo3"},
    {Femoral, L"Femoral"},
    {Leg, L"Leg"},
    {Coronary, L"Coronary"},
    {CppSlot, L"CPP"},
    {IcpSlot, L"ICP"},
    {Innominate, L"Inominate"},
    {Cca1R, L"CCA1"},
    {Cca1L, L"CCA1"},
    {Cca2R, L"CCA2"},
    {Cca2L, L"CCA2"},
    {Cca3R, L"CCA"},
    {Cca3L, L"CCA"},
    {EcsR, L"ECS"},
    {EcsL, L"ECS"},
    {EcaR, L"ECA"},
    {EcaL, L"ECA"},
    {IcasR, L"ICAS"},
    {IcasL, L"ICAS"},
    {IcaR, L"ICA"},
    {IcaL, L"ICA"},
    {OphaR, L"OphA"},
    {OphaL, L"OphA"},
    {SiphR, L"Siph"},
    {SiphL, L"Siph"},
    {IcatR, L"ICAT"},
    {IcatL, L"ICAT"},
    {McasR, L"MCAS"},
    {McasL, L"MCAS"},
    {Mca1R, L"MCA1"},
    {Mca1L, L"MCA1"},
    {Mca2R, L"MCA2"},
    {Mca2L, L"MCA2"},
    {Aca1R, L"ACA1"},
    {Aca1L, L"ACA1"},
    {Acoa, L"ACoA"},
    {AcoaMirror, L"ACoA"},
    {Aca2R, L"ACA2"},
    {Aca2L, L"ACA2"},
    {Pca1R, L"PCA1"},
    {Pca1L, L"PCA1"},
    {Pca2R, L"PCA2"},
    {Pca2L, L"PCA2"},
    {PcoaR, L"PCoA"},
    {PcoaL, L"PCoA"},
    {Va1R, L"VA1"},
    {Va1L, L"VA1"},
    {Va2R, L"VA2"},
    {Va2L, L"VA2"},
    {Va3R, L"VA3"},
    {Va3L, L"VA3"},
    {PicaR, L"PICA"},
    {PicaL, L"PICA"},
    {BasCR, L"BasC"},
    {BasCL, L"BasC"},
    {BaC, L"BaC"},
    {BaS, L"BaS"},
    {Basilar, L"Basilar"},
    {Dev, L"Dev"},
    {SubA1R, L"SubA1"},
    {SubA1L, L"SubA1"},
    {SubA2R, L"SubA2"},
    {SubA2L, L"SubA2"},
    {AxiA1R, L"AxiA1"},
    {AxiA1L, L"AxiA1"},
    {AxiA2R, L"AxiA2"},
    {AxiA2L, L"AxiA2"},
    {BraA1R, L"BraA1"},
    {BraA1L, L"BraA1"},
    {BraA2R, L"BraA2"},
    {BraA2L, L"BraA2"},
    {RadA1R, L"RadA1"},
    {RadA1L, L"RadA1"},
    {RadA2R, L"RadA2"},
    {RadA2L, L"RadA2"},
    {AxiPeR, L"AxiPe"},
    {AxiPeL, L"AxiPe"},
    {BraPeR, L"BraPe"},
    {BraPeL, L"BraPe"},
    {RadPeR, L"RadPe"},
    {RadPeL, L"RadPe"},
};

// Command segment names in the order the lookup tests them.
constexpr IndexName CommandNames[] = {
    {McasR, L"MCS1-R"},  {McasL, L"MCS1-L"},  {Mca1R, L"MCA1-R"},       {Mca1L, L"MCA1-L"},
    {Mca2R, L"MCA2-R"},  {Mca2L, L"MCA2-L"},  {Aca1R, L"ACA1-R"},       {Aca1L, L"ACA1-L"},
    {Aca2R, L"ACA2-R"},  {Aca2L, L"ACA2-L"},  {Acoa, L"ACOA"},          {Pca1R, L"PCA1-R"},
    {Pca1L, L"PCA1-L"},  {Pca2R, L"PCA2-R"},  {Pca2L, L"PCA2-L"},       {PcoaR, L"PCOA-R"},
    {PcoaL, L"PCOA-L"},  {Basilar, L"BASA"},  {IcatR, L"ICAT-R"},       {IcatL, L"ICAT-L"},
    {OphaR, L"OPHA-R"},  {OphaL, L"OPHA-L"},  {SiphR, L"SPH1-R"},       {SiphL, L"SPH1-L"},
    {IcaR, L"ICA1-R"},   {IcaL, L"ICA1-L"},   {IcasR, L"ICS1-R"},       {IcasL, L"ICS1-L"},
    {EcaR, L"ECA1-R"},   {EcaL, L"ECA1-L"},   {Cca3R, L"CCA3-R"},       {Cca3L, L"CCA3-L"},
    {Cca1R, L"CCA1-R"},  {Cca1L, L"CCA1-L"},  {Innominate, L"INOM-R"},  {Va3R, L"VA3-R"},
    {Va3L, L"VA3-L"},    {Va1R, L"VA1-R"},    {Va1L, L"VA1-L"},         {SubA2R, L"SUB1-R"},
    {SubA2L, L"SUB1-L"}, {SubA1R, L"SUBS-R"}, {SubA1L, L"SUBS-L"},      {LA, L"LATRUM"},
    {LV, L"LVENTR"},     {AscAo, L"AORASC"},  {ArcAo2, L"AORARC"},      {ThorAo, L"AORDE2"},
    {AbdAo2, L"AORDE4"}, {AbdAo3, L"ARTILI"}, {FemoralCopy, L"AFEM-R"}, {Femoral, L"AFEM-L"},
    {AxiA1R, L"AAXI-R"}, {AxiA1L, L"AAXI-L"}, {BraA2R, L"ABRA-R"},      {BraA2L, L"ABRA-L"},
    {RadA2R, L"ARAD-R"}, {RadA2L, L"ARAD-L"}, {IcpSlot, L"ICP"},        {CppSlot, L"CPP"},
};

// Several texts may share one index where the file names divide a vessel more finely than the
// model: "MCA2-R", "MCA3-R" and "MCA4-R" all give 46.
struct Pattern {
    const char* text;
    int index;
};

// The bit decides whether a text is known, not which index it gets. With mask 1 "SIPH-R" gives 38
// but "SIPH-L" gives -1, because that text needs bit 2.
struct PatternBlock {
    int bit;  // approach bit, 0 = always
    const Pattern* patterns;
    int count;
};

// Tested ahead of the vessel tables and under every mask, even 0, so a name holding "ICP" gives 18
// whatever else it holds.
constexpr Pattern PatternsFirst[] = {{"ICP", IcpSlot}, {"CPP", CppSlot}};
constexpr Pattern PatternsTR[] = {{"ICAT-R", IcatR}, {"SIPH-R", SiphR}, {"MCA1-R", Mca1R}, {"MCS1-R", McasR},
                                  {"MCA2-R", Mca2R}, {"MCA3-R", Mca2R}, {"MCA4-R", Mca2R}, {"ACA1-R", Aca1R},
                                  {"ACA2-R", Aca2R}, {"MCA1-L", Mca1L}, {"MCS1-L", McasL}, {"ICAT-L", IcatL},
                                  {"ACA1-L", Aca1L}, {"ACA2-L", Aca2L}, {"ACOA", Acoa},    {"BASA", Basilar},
                                  {"PCA1-R", Pca1R}, {"PCA2-R", Pca2R}, {"PCOA-R", PcoaR}, {"PCA1-L", Pca1L},
                                  {"PCA2-L", Pca2L}, {"PCOA-L", PcoaL}};
// Knows MCA2 to MCA4 and the siphon on the left only; "MCA2-R" is found through bit 1 or bit 128
// instead.
constexpr Pattern PatternsTL[] = {{"ICAT-L", IcatL}, {"ICAT-R", IcatR}, {"SIPH-L", SiphL}, {"MCA1-R", Mca1R},
                                  {"MCS1-R", McasR}, {"ACA1-R", Aca1R}, {"ACA2-R", Aca2R}, {"MCS1-L", McasL},
                                  {"MCA1-L", Mca1L}, {"MCA2-L", Mca2L}, {"MCA3-L", Mca2L}, {"MCA4-L", Mca2L},
                                  {"ACA1-L", Aca1L}, {"ACA2-L", Aca2L}, {"ACOA", Acoa},    {"BASA", Basilar},
                                  {"PCA1-R", Pca1R}, {"PCA2-R", Pca2R}, {"PCA1-L", Pca1L}, {"PCA2-L", Pca2L},
                                  {"PCOA-L", PcoaL}, {"PCOA-R", PcoaR}};
// "SPH1-R" is the siphon (38), while "SPH2-R" leads to the same index as "ICAT-R" (40).
constexpr Pattern PatternsOR[] = {{"SPH1-R", SiphR}, {"SPH2-R", IcatR}, {"ICAT-R", IcatR}, {"OPHA-R", OphaR},
                                  {"MCS1-L", McasL}, {"MCS1-R", McasR}, {"ACA1-L", Aca1L}, {"ACA2-L", Aca2L},
                                  {"ACA1-R", Aca1R}, {"ACA2-R", Aca2R}, {"ACOA", Acoa}};
constexpr Pattern PatternsOL[] = {{"SPH1-L", SiphL}, {"SPH2-L", IcatL}, {"ICAT-L", IcatL}, {"OPHA-L", OphaL},
                                  {"MCS1-L", McasL}, {"MCS1-R", McasR}, {"ACA1-L", Aca1L}, {"ACA2-L", Aca2L},
                                  {"ACA1-R", Aca1R}, {"ACA2-R", Aca2R}, {"ACOA", Acoa}};
// The VA2 and VA3 texts share one index per side (68 right, 69 left), so no segment name leads to
// Va2R or Va2L. AICA likewise shares the PICA index, and "BA1" gives 75 where "BA2" gives 76.
constexpr Pattern PatternsFC[] = {{"VA2-R", Va3R},  {"VA3-R", Va3R},   {"BASS", BaS},     {"BA1", BaS},
                                  {"BA2", Basilar}, {"PICA-R", PicaR}, {"AICA-R", PicaR}, {"VA2-L", Va3L},
                                  {"VA3-L", Va3L},  {"PICA-L", PicaL}, {"AICA-L", PicaL}, {"PCA1-R", Pca1R},
                                  {"PCA1-L", Pca1L}};
constexpr Pattern PatternsER[] = {
    {"ICA1-R", IcaR},   {"ICS1-R", IcasR},  {"ICAS-R", IcasR},      {"CCA1-R", Cca1R}, {"CCA2-R", Cca2R},
    {"CCA3-R", Cca3R},  {"ECA1-R", EcaR},   {"ECA2-R", EcaR},       {"ECAS-R", EcaR},  {"SUBC-R", SubA2R},
    {"SUB1-R", SubA2R}, {"SUBS-R", SubA1R}, {"INOM-R", Innominate}, {"VA1-R", Va1R}};
constexpr Pattern PatternsEL[] = {
    {"ICA1-L", IcaL},   {"ICS1-L", IcasL},  {"ICAS-L", IcasL}, {"CCA1-L", Cca1L}, {"CCA2-L", Cca2L},
    {"CCA3-L", Cca3L},  {"ECA1-L", EcaL},   {"ECA2-L", EcaL},  {"ECAS-L", EcsL},  {"SUBC-L", SubA2L},
    {"SUB1-L", SubA2L}, {"SUBS-L", SubA1L}, {"VA1-L", Va1L}};
// Repeats the first nine rows of PatternsTR, so it matters only for a mask with bit 128 but
// without bit 1. A text added for both masks has to be entered in both tables.
constexpr Pattern PatternsXR[] = {{"ICAT-R", IcatR}, {"SIPH-R", SiphR}, {"MCA1-R", Mca1R},
                                  {"MCS1-R", McasR}, {"MCA2-R", Mca2R}, {"MCA3-R", Mca2R},
                                  {"MCA4-R", Mca2R}, {"ACA1-R", Aca1R}, {"ACA2-R", Aca2R}};
constexpr Pattern PatternsLast[] = {
    {"LATRUM", LA},      {"LVENTR", LV},     {"AORASC", AscAo},    {"AORARC", ArcAo1},    {"AORDE1", ArcAo2},
    {"AORDE2", ThorAo},  {"AORDE3", AbdAo1}, {"AORDE4", AbdAo2},   {"ARTABD", Abdominal}, {"ARTILI", AbdAo3},
    {"ARTFEM", Femoral}, {"ARTLEG", Leg},    {"ARTCOR", Coronary}, {"ARAD-R", RadA2R},    {"ARAD-L", RadA2L}};

// N is deduced from the array, so a block's count follows its table when rows are added or
// removed.
template<int N>
constexpr PatternBlock Block(int bit, const Pattern (&p)[N])
{
    return {bit, p, N};
}

// Blocks are tried from top to bottom.
constexpr PatternBlock PatternBlocks[] = {
    Block(0, PatternsFirst), Block(1, PatternsTR),   Block(2, PatternsTL),  Block(4, PatternsOR),
    Block(8, PatternsOL),    Block(16, PatternsFC),  Block(32, PatternsER), Block(64, PatternsEL),
    Block(128, PatternsXR),  Block(0, PatternsLast),
};

// A slot that no row names stays null, which the getters turn into an empty text. FemoralCopy, for
// example, has a command name but no display name.
struct NameTable {
    const wchar_t* display[CompartmentCount] = {};
    const wchar_t* command[CompartmentCount] = {};
    // If two rows of one table carried the same index, the later one would win silently.
    constexpr NameTable()
    {
        for (const IndexName& n : DisplayNames)
            display[n.index] = n.name;
        for (const IndexName& n : CommandNames)
            command[n.index] = n.name;
    }
};

// Being constexpr, the table is complete before any code runs, so the getters also work during the
// static initialisation of other files.
constexpr NameTable NamesByIndex;

// Every table names compartments of the model's arrays.
template<typename T, int N>
constexpr bool WithinCount(const T (&table)[N])
{
    // Works for both row types because each has a member called index.
    for (const T& entry : table)
        if (entry.index < 0 || entry.index >= CompartmentCount)
            return false;
    return true;
}
// The getters and NameTable use these indices as array positions, so a bad row has to stop the
// build.
static_assert(WithinCount(DisplayNames) && WithinCount(CommandNames), "names of compartments 0..109");
static_assert(WithinCount(PatternsFirst) && WithinCount(PatternsTR) && WithinCount(PatternsTL) &&
                  WithinCount(PatternsOR) && WithinCount(PatternsOL) && WithinCount(PatternsFC) &&
                  WithinCount(PatternsER) && WithinCount(PatternsEL) && WithinCount(PatternsXR) &&
                  WithinCount(PatternsLast),
              "segment-file names of compartments 0..109");

}  // namespace

// The answer 0 equals Compartment::None and also stands for a null text. The comparison is case
// sensitive.
int CompartmentFromCommandNameText(const wchar_t* text)
{
    if (!text)
        return 0;
    // Table order, not position in the text, picks the winner: a text with "ICA1-R" followed by
    // "MCA1-R" gives 44, since the MCA row comes first.
    for (const IndexName& n : CommandNames)
        if (std::wcsstr(text, n.name))
            return n.index;
    return 0;
}

// Unlike the command lookup, a miss is -1 here, so callers of the two cannot share one test for
// "not found".
int CompartmentFromSegmentName(int approachMask, const char* name)
{
    if (!name)
        return -1;
    for (const PatternBlock& b : PatternBlocks) {
        // Blocks with bit 0 skip the mask test, so mask 0 still finds the pressure slots, heart,
        // aorta and leg names.
        if (b.bit != 0 && (approachMask & b.bit) == 0)
            continue;
        for (int i = 0; i < b.count; ++i)
            if (std::strstr(name, b.patterns[i].text))
                return b.patterns[i].index;
    }
    return -1;
}

// Narrows the name and hands it to the other overload, so both forms follow the same tables.
int CompartmentFromSegmentName(int approachMask, const wchar_t* name)
{
    if (!name)
        return -1;
    // The buffer has one place more for the terminator. A pattern that ends beyond character 250
    // is not found.
    constexpr int MaxNameChars = 250;  // characters compared, as the command copies do
    char narrow[MaxNameChars + 1];
    int n = 0;
    for (; n < MaxNameChars && name[n]; ++n) {
        // No pattern contains '?', so a replaced character can never complete a match.
        const wchar_t ch = name[n];
        narrow[n] = (ch > 0 && ch < 128) ? static_cast<char>(ch) : '?';
    }
    narrow[n] = 0;
    return CompartmentFromSegmentName(approachMask, narrow);
}

// The result is never null, so a std::wstring can be built from it directly, as
// GetCompartmentLabel does.
const wchar_t* GetCompartmentDisplayName(int index)
{
    if (index < 0 || index >= CompartmentCount || !NamesByIndex.display[index])
        return L"";
    return NamesByIndex.display[index];
}

std::wstring GetCompartmentLabel(int index)
{
    // Index 0 means no compartment and must be caught first, since the display name would be empty
    // instead of blanks.
    if (index <= 0)
        return std::wstring(12, L' ');
    std::wstring label = GetCompartmentDisplayName(index);
    // Without this return an index past the arrays would still get a side: 111 is odd and would
    // read " L".
    if (index >= CompartmentCount)
        return label;
    // The heart, aorta, leg, pressure slots, innominate, ACoA and the basilar segments have no side.
    const bool sided = index >= Cca1R && index != Acoa && !(index >= BaC && index < SubA1R);
    // Relies on right being even and left odd: 45 gives "MCA1 L", 44 gives "MCA1 R", and 76 stays
    // "Basilar".
    if (sided)
        label += (index & 1) ? L" L" : L" R";
    return label;
}

// Returns the same text that CompartmentFromCommandNameText searches for, so 44 gives "MCA1-R" and
// that text gives 44 again.
const wchar_t* GetCompartmentCommandName(int index)
{
    if (index < 0 || index >= CompartmentCount || !NamesByIndex.command[index])
        return L"";
    return NamesByIndex.command[index];
}

// The trailing blank belongs to each name. The upper bound 4 must move with the array when a name
// is added.
const wchar_t* GetWaveVariableName(int code)
{
    static const wchar_t* const WaveVariableNames[] = {L"Off ", L"BP ", L"FV ", L"BF ", L"Vol "};
    if (code < 0 || code > 4)
        return L"";
    return WaveVariableNames[code];
}
