// The ten generated tool sets: picture, tool records and hints in the formats
// the tool panel reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path ImgDir = fs::path(KYV_TEST_PROGRAM_DIR) / "Img";

constexpr const char* SetNames[] = {"SetDef", "SetDop", "SetIns", "SetTxt", "SetTrd",
                                    "SetVMR", "SetCAR", "SetWav", "SetSAH", "SetICP"};
// Eight header bytes plus 72 records of 160 bytes: 8 + 72 * 160 = 11528. Changing the record size
// or the number of slots means changing this too.
constexpr size_t DefBytes = 11528;
constexpr size_t RecordBytes = 160;
// Counted in UTF-16 units, so the command takes 128 bytes and fills the record from offset 32 to
// its end at 160.
constexpr size_t CommandUnits = 64;
constexpr size_t MaxHintBytes = 8192;

std::vector<uint8_t> ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Joins the bytes as unsigned and converts at the end, so FF FF FF FF comes out as -1 and the
// tests can catch a negative coordinate.
int32_t LeI32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
    return static_cast<int32_t>(v);
}

// Load fills this by position, so the members must keep the order in which the numbers lie in the
// record. The terminated flag tells a command that ended in a zero from one that ran through all
// 64 units.
struct ToolRecord {
    int left, top, right, bottom, state, compartment;
    std::u16string command;
    bool terminated;
};

// The zero defaults double as failure marks: a picture or .def file that Load rejects leaves them
// in place, with tools empty.
struct ToolSetFiles {
    int pictureWidth = 0, pictureHeight = 0;
    int32_t totalSize = 0, count = 0;
    std::vector<ToolRecord> tools;
    std::u16string hintText;  // without the BOM
    bool hintBom = false;
    size_t hintBytes = 0;
};

// Reports no error itself. The three files of a set are read independently, and the tests judge
// what arrived.
ToolSetFiles Load(const std::string& name)
{
    ToolSetFiles f;
    const std::vector<uint8_t> png = ReadAll(ImgDir / (name + ".png"));
    // Only the letters at 1 to 3 are compared; more than 24 bytes guarantee that the big-endian
    // width at 16 and height at 20 can be read.
    if (png.size() > 24 && std::memcmp(&png[1], "PNG", 3) == 0) {
        f.pictureWidth = (png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19];
        f.pictureHeight = (png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23];
    }
    const std::vector<uint8_t> def = ReadAll(ImgDir / (name + ".def"));
    // Any other size would put the record offsets in doubt, so such a file contributes nothing and
    // count stays 0.
    if (def.size() == DefBytes) {
        f.totalSize = LeI32(def, 0);
        f.count = LeI32(def, 4);
        for (int i = 0; i < 72; ++i) {
            // Slot 0 starts at 8, slot 1 at 168 and slot 71 at 11368, which ends exactly at
            // DefBytes.
            const size_t at = 8 + i * RecordBytes;
            ToolRecord r{LeI32(def, at),
                         LeI32(def, at + 4),
                         LeI32(def, at + 8),
                         LeI32(def, at + 12),
                         LeI32(def, at + 16),
                         LeI32(def, at + 20),
                         {},
                         false};
            for (size_t k = 0; k < CommandUnits; ++k) {
                const char16_t u = static_cast<char16_t>(def[at + 32 + 2 * k] | (def[at + 33 + 2 * k] << 8));
                if (u == 0) {
                    r.terminated = true;
                    break;
                }
                r.command.push_back(u);
            }
            f.tools.push_back(r);
        }
    }
    const std::vector<uint8_t> txt = ReadAll(ImgDir / (name + ".txt"));
    f.hintBytes = txt.size();
    f.hintBom = txt.size() >= 2 && txt[0] == 0xFF && txt[1] == 0xFE;
    // Starts at 2 whether or not a BOM was found, as hintBom records that separately. An odd last
    // byte is dropped.
    for (size_t i = 2; i + 1 < txt.size(); i += 2)
        f.hintText.push_back(static_cast<char16_t>(txt[i] | (txt[i + 1] << 8)));
    return f;
}

// Widens each byte of the search text to one UTF-16 unit, which is right only for plain ASCII. The
// match may lie anywhere and is case-sensitive.
bool Has(const std::u16string& s, const char* ascii)
{
    return s.find(std::u16string(ascii, ascii + std::strlen(ascii))) != std::u16string::npos;
}

// Does any command of the set's tools contain the text?
bool AnyCommandHas(const ToolSetFiles& f, const char* text)
{
    for (int i = 0; i < f.count; ++i)
        if (Has(f.tools[i].command, text))
            return true;
    return false;
}

constexpr const char* GroupPrefixes[] = {"_prm_",  "_patho_",  "_intrv_", "_reg_", "_resp_",  "_icp_",
                                         "_velt_", "_layout=", "_dop_",   "_img_", "_inson_", "_acmd_",
                                         "_axi_",  "_emb_",    "_trd_",   "_sah_", "_wav_",   "_pdf_",
                                         "_www_",  "_set_",    "_ebook_", "_toc_", "_txt_",   "_dsim_"};

TEST(ToolSetFiles, RecordsPicturesAndHints)
{
    for (const char* name : SetNames) {
        SCOPED_TRACE(name);
        const ToolSetFiles f = Load(name);
        // Picture: scaled to the panel width at run time, so any size; keep it a strip.
        ASSERT_GT(f.pictureWidth, 0);
        ASSERT_GT(f.pictureHeight, 0);
        EXPECT_LT(f.pictureHeight, f.pictureWidth / 2);

        // This stop guarantees that Load stored 72 records, which the loop below indexes.
        ASSERT_EQ(fs::file_size(ImgDir / (std::string(name) + ".def")), DefBytes);
        EXPECT_EQ(f.totalSize, static_cast<int32_t>(DefBytes));
        ASSERT_GE(f.count, 1);
        ASSERT_LE(f.count, 72);
        int messageTools = 0;
        for (int i = 0; i < 72; ++i) {
            SCOPED_TRACE(i);
            const ToolRecord& r = f.tools[i];
            // Slots after the last tool must hold a zero as their first command unit; their other
            // numbers are not checked.
            if (i >= f.count) {
                EXPECT_TRUE(r.command.empty());
                continue;
            }
            EXPECT_TRUE(r.terminated) << "command without terminating zero";
            EXPECT_GE(r.command.size(), 6u);
            EXPECT_EQ(r.state, 0);
            EXPECT_EQ(r.compartment, 0);
            EXPECT_GE(r.left, 0);
            EXPECT_GE(r.top, 0);
            EXPECT_LT(r.left, r.right);
            EXPECT_LT(r.top, r.bottom);
            EXPECT_LE(r.right, f.pictureWidth);
            EXPECT_LE(r.bottom, f.pictureHeight);
            bool known = false;
            for (const char* prefix : GroupPrefixes)
                known = known || Has(r.command, prefix);
            EXPECT_TRUE(known) << "command of no group";
            messageTools += Has(r.command, "set_msg_");
            // Tools do not overlap: a click acts on one tool.
            for (int j = 0; j < i; ++j) {
                // Touching edges are allowed: a tool ending at right 50 and one starting at left
                // 50 fail the strict comparison, so they do not overlap.
                const ToolRecord& o = f.tools[j];
                EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)
                    << "overlaps tool " << j;
            }
        }
        EXPECT_EQ(messageTools, 1);

        // Hints: UTF-16 with BOM, at most 8 KB; the title up to the first CR,
        // then one hint per tool between "<>" separators.
        EXPECT_TRUE(f.hintBom);
        EXPECT_LE(f.hintBytes, MaxHintBytes);
        const size_t cr = f.hintText.find(u'\r');
        ASSERT_NE(cr, std::u16string::npos);
        EXPECT_GT(cr, 0u) << "empty title";
        int separators = 0;
        for (size_t p = f.hintText.find(u"<>"); p != std::u16string::npos; p = f.hintText.find(u"<>", p + 2))
            ++separators;
        // npos is larger than cr too, so a file without separators passes here and fails at the
        // count below.
        EXPECT_GT(f.hintText.find(u"<>"), cr);
        // Each hint needs a separator on both sides, so three tools take four separators.
        EXPECT_EQ(separators, f.count + 1);
        // Together with the line above, this holds a set to 71 tools.
        EXPECT_LE(separators, 72);
    }
}

TEST(ToolSetFiles, DefaultSetReachesEveryOtherSet)
{
    const ToolSetFiles f = Load("SetDef");
    for (const char* command :
         {"_set_dopset_", "_set_insoset_", "_set_expand_", "_set_trdset_", "_set_wavset_", "_set_vmrset_",
          "_set_carset_", "_set_sahset_", "_set_icpset_", "_set_gettoc_", "_set_backlink_", "_set_rpt=1_abp_",
          "_layout=7"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(AnyCommandHas(f, command));
    }
}

TEST(ToolSetFiles, EverySetHasAWayBack)
{
    struct Case {
        const char* set;
        const char* back;
    };
    // Has a row for each name in SetNames except SetDef; a new set needs one here as well.
    const Case cases[] = {
        {"SetDop", "_set_cancel_"},  {"SetIns", "_set_cancel_"},  {"SetTxt", "_set_cancel_"},
        {"SetTrd", "_set_cancel_"},  {"SetVMR", "_set_backset_"}, {"SetCAR", "_set_backset_"},
        {"SetWav", "_set_backset_"}, {"SetSAH", "_set_cancel_"},  {"SetICP", "_set_backset_"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_TRUE(AnyCommandHas(Load(c.set), c.back));
    }
}

TEST(ToolSetFiles, PicturesDifferBetweenSets)
{
    std::vector<std::vector<uint8_t>> pictures;
    for (const char* name : SetNames)
        pictures.push_back(ReadAll(ImgDir / (std::string(name) + ".png")));
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(pictures[i], pictures[j]) << SetNames[i] << " " << SetNames[j];
}

}  // namespace
