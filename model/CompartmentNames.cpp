#include "model/CompartmentNames.h"

#include <cstring>
#include <cwchar>

namespace {

constexpr int kCompartments = 110;  // CompartmentIndex 0..109

struct IndexName {
    int index;
    const wchar_t* name;
};

// Display names by index; indices not listed are empty.
constexpr IndexName kDisplayNames[] = {
    {1, L"LA"},         {2, L"LV"},       {3, L"AscAo"},     {4, L"ArcAo1"},    {5, L"ArcAo2"},
    {6, L"ThorAo"},     {7, L"AbdAo1"},   {8, L"AbdAo2"},    {9, L"Abdominal"}, {10, L"AbdAo3"},
    {11, L"Femoral"},   {12, L"Leg"},     {13, L"Coronary"}, {17, L"CPP"},      {18, L"ICP"},
    {19, L"Inominate"}, {20, L"CCA1"},    {21, L"CCA1"},     {22, L"CCA2"},     {23, L"CCA2"},
    {24, L"CCA"},       {25, L"CCA"},     {26, L"ECS"},      {27, L"ECS"},      {28, L"ECA"},
    {29, L"ECA"},       {30, L"ICAS"},    {31, L"ICAS"},     {32, L"ICA"},      {33, L"ICA"},
    {36, L"OphA"},      {37, L"OphA"},    {38, L"Siph"},     {39, L"Siph"},     {40, L"ICAT"},
    {41, L"ICAT"},      {42, L"MCAS"},    {43, L"MCAS"},     {44, L"MCA1"},     {45, L"MCA1"},
    {46, L"MCA2"},      {47, L"MCA2"},    {52, L"ACA1"},     {53, L"ACA1"},     {54, L"ACoA"},
    {55, L"ACoA"},      {56, L"ACA2"},    {57, L"ACA2"},     {58, L"PCA1"},     {59, L"PCA1"},
    {60, L"PCA2"},      {61, L"PCA2"},    {62, L"PCoA"},     {63, L"PCoA"},     {64, L"VA1"},
    {65, L"VA1"},       {66, L"VA2"},     {67, L"VA2"},      {68, L"VA3"},      {69, L"VA3"},
    {70, L"PICA"},      {71, L"PICA"},    {72, L"BasC"},     {73, L"BasC"},     {74, L"BaC"},
    {75, L"BaS"},       {76, L"Basilar"}, {77, L"Dev"},      {80, L"SubA1"},    {81, L"SubA1"},
    {82, L"SubA2"},     {83, L"SubA2"},   {84, L"AxiA1"},    {85, L"AxiA1"},    {86, L"AxiA2"},
    {87, L"AxiA2"},     {88, L"BraA1"},   {89, L"BraA1"},    {90, L"BraA2"},    {91, L"BraA2"},
    {92, L"RadA1"},     {93, L"RadA1"},   {94, L"RadA2"},    {95, L"RadA2"},    {98, L"AxiPe"},
    {99, L"AxiPe"},     {100, L"BraPe"},  {101, L"BraPe"},   {102, L"RadPe"},   {103, L"RadPe"},
};

// Command segment names in the order the lookup tests them.
constexpr IndexName kCommandNames[] = {
    {42, L"MCS1-R"}, {43, L"MCS1-L"}, {44, L"MCA1-R"}, {45, L"MCA1-L"}, {46, L"MCA2-R"}, {47, L"MCA2-L"},
    {52, L"ACA1-R"}, {53, L"ACA1-L"}, {56, L"ACA2-R"}, {57, L"ACA2-L"}, {54, L"ACOA"},   {58, L"PCA1-R"},
    {59, L"PCA1-L"}, {60, L"PCA2-R"}, {61, L"PCA2-L"}, {62, L"PCOA-R"}, {63, L"PCOA-L"}, {76, L"BASA"},
    {40, L"ICAT-R"}, {41, L"ICAT-L"}, {36, L"OPHA-R"}, {37, L"OPHA-L"}, {38, L"SPH1-R"}, {39, L"SPH1-L"},
    {32, L"ICA1-R"}, {33, L"ICA1-L"}, {30, L"ICS1-R"}, {31, L"ICS1-L"}, {28, L"ECA1-R"}, {29, L"ECA1-L"},
    {24, L"CCA3-R"}, {25, L"CCA3-L"}, {20, L"CCA1-R"}, {21, L"CCA1-L"}, {19, L"INOM-R"}, {68, L"VA3-R"},
    {69, L"VA3-L"},  {64, L"VA1-R"},  {65, L"VA1-L"},  {82, L"SUB1-R"}, {83, L"SUB1-L"}, {80, L"SUBS-R"},
    {81, L"SUBS-L"}, {1, L"LATRUM"},  {2, L"LVENTR"},  {3, L"AORASC"},  {5, L"AORARC"},  {6, L"AORDE2"},
    {8, L"AORDE4"},  {10, L"ARTILI"}, {15, L"AFEM-R"}, {11, L"AFEM-L"}, {84, L"AAXI-R"}, {85, L"AAXI-L"},
    {90, L"ABRA-R"}, {91, L"ABRA-L"}, {94, L"ARAD-R"}, {95, L"ARAD-L"}, {18, L"ICP"},    {17, L"CPP"},
};

struct Pattern {
    const char* text;
    int index;
};

struct PatternBlock {
    int bit;  // approach bit, 0 = always
    const Pattern* patterns;
    int count;
};

constexpr Pattern kFirst[] = {{"ICP", 18}, {"CPP", 17}};
constexpr Pattern kTR[] = {{"ICAT-R", 40}, {"SIPH-R", 38}, {"MCA1-R", 44}, {"MCS1-R", 42}, {"MCA2-R", 46},
                           {"MCA3-R", 46}, {"MCA4-R", 46}, {"ACA1-R", 52}, {"ACA2-R", 56}, {"MCA1-L", 45},
                           {"MCS1-L", 43}, {"ICAT-L", 41}, {"ACA1-L", 53}, {"ACA2-L", 57}, {"ACOA", 54},
                           {"BASA", 76},   {"PCA1-R", 58}, {"PCA2-R", 60}, {"PCOA-R", 62}, {"PCA1-L", 59},
                           {"PCA2-L", 61}, {"PCOA-L", 63}};
constexpr Pattern kTL[] = {{"ICAT-L", 41}, {"ICAT-R", 40}, {"SIPH-L", 39}, {"MCA1-R", 44}, {"MCS1-R", 42},
                           {"ACA1-R", 52}, {"ACA2-R", 56}, {"MCS1-L", 43}, {"MCA1-L", 45}, {"MCA2-L", 47},
                           {"MCA3-L", 47}, {"MCA4-L", 47}, {"ACA1-L", 53}, {"ACA2-L", 57}, {"ACOA", 54},
                           {"BASA", 76},   {"PCA1-R", 58}, {"PCA2-R", 60}, {"PCA1-L", 59}, {"PCA2-L", 61},
                           {"PCOA-L", 63}, {"PCOA-R", 62}};
constexpr Pattern kOR[] = {{"SPH1-R", 38}, {"SPH2-R", 40}, {"ICAT-R", 40}, {"OPHA-R", 36},
                           {"MCS1-L", 43}, {"MCS1-R", 42}, {"ACA1-L", 53}, {"ACA2-L", 57},
                           {"ACA1-R", 52}, {"ACA2-R", 56}, {"ACOA", 54}};
constexpr Pattern kOL[] = {{"SPH1-L", 39}, {"SPH2-L", 41}, {"ICAT-L", 41}, {"OPHA-L", 37},
                           {"MCS1-L", 43}, {"MCS1-R", 42}, {"ACA1-L", 53}, {"ACA2-L", 57},
                           {"ACA1-R", 52}, {"ACA2-R", 56}, {"ACOA", 54}};
constexpr Pattern kFC[] = {{"VA2-R", 68},  {"VA3-R", 68},  {"BASS", 75},  {"BA1", 75},   {"BA2", 76},
                           {"PICA-R", 70}, {"AICA-R", 70}, {"VA2-L", 69}, {"VA3-L", 69}, {"PICA-L", 71},
                           {"AICA-L", 71}, {"PCA1-R", 58}, {"PCA1-L", 59}};
constexpr Pattern kER[] = {{"ICA1-R", 32}, {"ICS1-R", 30}, {"ICAS-R", 30}, {"CCA1-R", 20}, {"CCA2-R", 22},
                           {"CCA3-R", 24}, {"ECA1-R", 28}, {"ECA2-R", 28}, {"ECAS-R", 28}, {"SUBC-R", 82},
                           {"SUB1-R", 82}, {"SUBS-R", 80}, {"INOM-R", 19}, {"VA1-R", 64}};
constexpr Pattern kEL[] = {{"ICA1-L", 33}, {"ICS1-L", 31}, {"ICAS-L", 31}, {"CCA1-L", 21}, {"CCA2-L", 23},
                           {"CCA3-L", 25}, {"ECA1-L", 29}, {"ECA2-L", 29}, {"ECAS-L", 27}, {"SUBC-L", 83},
                           {"SUB1-L", 83}, {"SUBS-L", 81}, {"VA1-L", 65}};
constexpr Pattern kXR[] = {{"ICAT-R", 40}, {"SIPH-R", 38}, {"MCA1-R", 44}, {"MCS1-R", 42}, {"MCA2-R", 46},
                           {"MCA3-R", 46}, {"MCA4-R", 46}, {"ACA1-R", 52}, {"ACA2-R", 56}};
constexpr Pattern kLast[] = {{"LATRUM", 1},  {"LVENTR", 2},  {"AORASC", 3},  {"AORARC", 4},  {"AORDE1", 5},
                             {"AORDE2", 6},  {"AORDE3", 7},  {"AORDE4", 8},  {"ARTABD", 9},  {"ARTILI", 10},
                             {"ARTFEM", 11}, {"ARTLEG", 12}, {"ARTCOR", 13}, {"ARAD-R", 94}, {"ARAD-L", 95}};

template<int N>
constexpr PatternBlock Block(int bit, const Pattern (&p)[N])
{
    return {bit, p, N};
}

constexpr PatternBlock kBlocks[] = {
    Block(0, kFirst), Block(1, kTR),  Block(2, kTL),  Block(4, kOR),   Block(8, kOL),
    Block(16, kFC),   Block(32, kER), Block(64, kEL), Block(128, kXR), Block(0, kLast),
};

struct NameTable {
    const wchar_t* display[kCompartments] = {};
    const wchar_t* command[kCompartments] = {};
    constexpr NameTable()
    {
        for (const IndexName& n : kDisplayNames)
            display[n.index] = n.name;
        for (const IndexName& n : kCommandNames)
            command[n.index] = n.name;
    }
};

constexpr NameTable kNames;

}  // namespace

int CompartmentFromCommandNameText(const wchar_t* text)
{
    if (!text)
        return 0;
    for (const IndexName& n : kCommandNames)
        if (std::wcsstr(text, n.name))
            return n.index;
    return 0;
}

int CompartmentFromSegmentName(int approachMask, const char* name)
{
    if (!name)
        return -1;
    for (const PatternBlock& b : kBlocks) {
        if (b.bit != 0 && (approachMask & b.bit) == 0)
            continue;
        for (int i = 0; i < b.count; ++i)
            if (std::strstr(name, b.patterns[i].text))
                return b.patterns[i].index;
    }
    return -1;
}

int CompartmentFromSegmentName(int approachMask, const wchar_t* name)
{
    if (!name)
        return -1;
    constexpr int kMaxName = 250;  // characters compared, as the command copies do
    char narrow[kMaxName + 1];
    int n = 0;
    for (; n < kMaxName && name[n]; ++n) {
        const wchar_t ch = name[n];
        narrow[n] = (ch > 0 && ch < 128) ? static_cast<char>(ch) : '?';
    }
    narrow[n] = 0;
    return CompartmentFromSegmentName(approachMask, narrow);
}

const wchar_t* GetCompartmentDisplayName(int index)
{
    if (index < 0 || index >= kCompartments || !kNames.display[index])
        return L"";
    return kNames.display[index];
}

std::wstring GetCompartmentLabel(int index)
{
    if (index <= 0)
        return std::wstring(12, L' ');
    std::wstring label = GetCompartmentDisplayName(index);
    if (index >= kCompartments)
        return label;
    const bool sided = index >= 20 && index != 54 && !(index >= 74 && index <= 79);
    if (sided)
        label += (index & 1) ? L" L" : L" R";
    return label;
}

const wchar_t* GetCompartmentCommandName(int index)
{
    if (index < 0 || index >= kCompartments || !kNames.command[index])
        return L"";
    return kNames.command[index];
}

const wchar_t* GetWaveVariableName(int code)
{
    static const wchar_t* const kNamesByCode[] = {L"Off ", L"BP ", L"FV ", L"BF ", L"Vol "};
    if (code < 0 || code > 4)
        return L"";
    return kNamesByCode[code];
}
