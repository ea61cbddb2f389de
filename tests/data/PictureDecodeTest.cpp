// The generated pictures decode with the program's own picture loader, and
// the icon strip carries artwork at every cut-out.
#include "app/kit/IconStrip.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Loads pictures from the program folder through CPicture, checks their sizes, then counts pixels
// in the icon strip that differ from its background. The empty wide literal in front makes the
// joined path macro wide too.
const std::wstring ProgramDir = std::wstring(L"" KYV_TEST_PROGRAM_DIR) + L"/";

std::wstring Wide(const char* ascii)
{
    // Widens byte by byte, which is right for ASCII names only.
    return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii));
}

TEST(PictureDecode, EveryGeneratedPictureLoads)
{
    struct Case {
        std::wstring file;
        int width;   // 0: any
        int height;  // minimum height
    };
    const Case cases[] = {
        {L"Fig/Splash.jpg", 0, 16},
        {Wide(IconStrip::FileName), IconStrip::Width, IconStrip::Height},
        {Wide(IconStrip::AppIconFileName), 0, 16},
        {L"Img/SetDef.png", 0, 40},
        {L"Img/SetDop.png", 0, 40},
        {L"Img/SetIns.png", 0, 40},
        {L"Img/SetTxt.png", 0, 40},
        {L"Img/SetTrd.png", 0, 40},
        {L"Img/SetVMR.png", 0, 40},
        {L"Img/SetCAR.png", 0, 40},
        {L"Img/SetWav.png", 0, 40},
        {L"Img/SetSAH.png", 0, 40},
        {L"Img/SetICP.png", 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file.begin(), c.file.end()));
        const auto picture = CPicture::FromFile(ProgramDir + c.file, true);
        // Stops the whole test at the first picture that fails to load, as the lines below
        // dereference it.
        ASSERT_TRUE(picture);
        ASSERT_FALSE(picture->IsNull());
        EXPECT_GE(picture->GetHeight(), c.height);
        if (c.width) {
            EXPECT_EQ(picture->GetWidth(), c.width);
        }
    }
}

TEST(PictureDecode, IconStripHasArtworkAtEveryCut)
{
    const auto strip = CPicture::FromFile(ProgramDir + Wide(IconStrip::FileName), true);
    ASSERT_TRUE(strip);
    // Most cut-outs lie on the panel colour; each must show a symbol of its own.
    const ARGB background = strip->GetPixel(IconStrip::Width - 1, IconStrip::Height - 1);
    // The background is the strip's bottom right pixel, so that corner must stay free of artwork.
    for (const auto& [name, cut] : IconStrip::AllCuts) {
        SCOPED_TRACE(name);
        int marked = 0;
        // Bottom() and Right() are exclusive ends.
        for (int y = cut.y; y < cut.Bottom(); ++y)
            for (int x = cut.x; x < cut.Right(); ++x)
                marked += strip->GetPixel(x, y) != background;
        // More than a twentieth of the area must differ: a cut of 20 by 20 needs at least 21
        // marked pixels.
        EXPECT_GT(marked, cut.width * cut.height / 20) << "cut-out looks empty";
    }
}

}  // namespace
