// Compartment numbering and names: command lookup, segment-file lookup, labels, variables.
#include <gtest/gtest.h>

#include <string>

#include "model/CirculationModel.h"
#include "model/CompartmentNames.h"

// Tables of inputs and expected results pin down how names and compartment numbers map onto each
// other. Unknown text gives 0 in the command lookup but -1 in the segment-file lookup, and the two
// disagree on AORARC, so an expectation can't be carried from one table to the other. The tests
// share no state and each builds its own table, with a trace that names the failing row. The last
// one covers text that holds a percentage or a region besides the name.
TEST(CompartmentNames, CommandLookup)
{
    struct Case {
        const wchar_t* text;
        int compartment;
    };
    const Case cases[] = {
        {L"_patho_MCA1-R_%s=50_", 44},
        {L"_art=MCS1-L_", 43},
        {L"MCA1-R and MCS1-L", 43},  // MCS1-L is tested first
        {L"_prm_nothing_", 0},
        {L"_prm_mca1-r_", 0},  // case-sensitive
        {L"AORARC", 5},
        {L"AFEM-R", 15},
        {L"AFEM-L", 11},
        {L"ICP", 18},
        {L"CPP", 17},
        {L"BASA", 76},
        {L"CCA3-L", 25},
        {L"ARAD-L", 95},
        {L"", 0},
    };
    for (const Case& c : cases) {
        // The iterator range narrows each wide character to a char, which works for these plain
        // ASCII texts. wcslen needs a real string, so the null case stands after the loop.
        SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
        EXPECT_EQ(CCirculationModel::CompartmentFromCommandName(c.text), c.compartment);
    }
    EXPECT_EQ(CCirculationModel::CompartmentFromCommandName(nullptr), 0);
}

TEST(CompartmentNames, SegmentFileLookup)
{
    struct Case {
        int mask;
        const char* name;
        int compartment;
    };
    const Case cases[] = {
        {255, "AORARC", 4},                                         // 4 here, 5 in the command lookup
        {255, "ICP", 18},                                           // tested before every approach block
        {1, "MCA3-R", 46},  {2, "MCA3-R", -1},                      // not in the TL block
        {16, "BASS", 75},   {16, "BA1", 75},   {64, "ECAS-L", 27},  // 27, not 29
        {32, "ECAS-R", 28}, {0, "ARAD-R", 94},                      // the last block is always tested
        {1, "ICAT-L", 41},  {2, "ICAT-R", 40}, {255, "XXXXXX", -1}, {255, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompartmentFromSegmentName(c.mask, c.name), c.compartment);
    }
    // The cast picks the narrow overload; a bare nullptr would fit the char and the wchar_t
    // version alike and not compile.
    EXPECT_EQ(CompartmentFromSegmentName(255, static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(CompartmentFromSegmentName(255, L"ICS1-R_%s=70"), 30);
    // The earlier approach block wins with a mask of several bits.
    EXPECT_EQ(CompartmentFromSegmentName(1 | 2, "ICAT-R ICAT-L"), 40);
    // Bit 2 alone finds ICAT-L first in the same text, so the 40 above must come from the block of
    // bit 1.
    EXPECT_EQ(CompartmentFromSegmentName(2, "ICAT-R ICAT-L"), 41);
}

TEST(CompartmentNames, LabelsAndDisplayNames)
{
    struct Case {
        int index;
        std::wstring label;
    };
    const Case cases[] = {
        {44, L"MCA1 R"},
        {45, L"MCA1 L"},
        {19, L"Inominate"},
        {54, L"ACoA"},
        {55, L"ACoA L"},
        {75, L"BaS"},
        {14, L""},
        {0, std::wstring(12, L' ')},
        {-1, std::wstring(12, L' ')},
        {2, L"LV"},
        {76, L"Basilar"},
        {110, L""},
        {100000, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GetCompartmentLabel(c.index), c.label);
    }
    EXPECT_STREQ(GetCompartmentDisplayName(44), L"MCA1");
    EXPECT_STREQ(GetCompartmentDisplayName(15), L"");
    EXPECT_STREQ(GetCompartmentDisplayName(-1), L"");
    EXPECT_STREQ(GetCompartmentDisplayName(110), L"");
    EXPECT_STREQ(GetCompartmentCommandName(30), L"ICS1-R");
    EXPECT_STREQ(GetCompartmentCommandName(4), L"");
    EXPECT_STREQ(GetCompartmentCommandName(500), L"");
}

TEST(CompartmentNames, EveryCommandNameMapsBack)
{
    for (int c = 0; c < CompartmentCount; ++c) {
        const wchar_t* name = GetCompartmentCommandName(c);
        // The name is dereferenced unchecked, so the function must return an empty string, not
        // null, for a compartment without a command name.
        if (!*name)
            continue;
        SCOPED_TRACE(c);
        // A shorter name may be part of a longer one ("ICP" in none here), so look it up alone.
        EXPECT_EQ(CCirculationModel::CompartmentFromCommandName(name), c);
    }
}

TEST(CompartmentNames, WaveVariables)
{
    EXPECT_STREQ(GetWaveVariableName(0), L"Off ");
    EXPECT_STREQ(GetWaveVariableName(1), L"BP ");
    EXPECT_STREQ(GetWaveVariableName(2), L"FV ");
    EXPECT_STREQ(GetWaveVariableName(3), L"BF ");
    EXPECT_STREQ(GetWaveVariableName(4), L"Vol ");
    EXPECT_STREQ(GetWaveVariableName(5), L"");
    EXPECT_STREQ(GetWaveVariableName(-1), L"");
}

TEST(CompartmentNames, RadioSegmentValue)
{
    struct Case {
        const wchar_t* text;
        int group;
        float value;
    };
    // 0x400 marks text with a percentage, 0x800 a region; the low bits hold the group. The values
    // fit x*x + x = 2 * (1 - p) with result 100 * (1 - x*x): p = 0.5 gives x = 0.618 and 61.8034,
    // p = 0.7 gives x = 0.42195 and 82.1954.
    const Case cases[] = {
        {L"_patho_ICA1-R_%s=50_", 32 | 0x400, 61.8034f},
        {L"_patho_ICA1-R_%s=70_", 32 | 0x400, 82.1954f},
        {L"_patho_ICA1-R_%s=0_", 32 | 0x400, 0.0f},
        {L"_patho_ICA1-R_%s=100_", 32 | 0x400, 100.0f},
        {L"_patho_ICA1-R_", 32, 0.0f},
        {L"_emb_region=3_", 3 | 0x800, 0.0f},
        {L"_emb_other_", 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
        // Starting at -1 makes the rows that expect 0 prove that the output is written, even for
        // text without a percentage.
        float v = -1;
        EXPECT_EQ(CCirculationModel::ParseSegmentValue(c.text, &v), c.group);
        EXPECT_NEAR(v, c.value, 2e-3f);
    }
}
