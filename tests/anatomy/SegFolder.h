// A temporary "Ins/" folder of segment files and pictures, and one view side
// (an anatomy view with its two Doppler channels) that loads from it.
#pragma once

#include "SegBuilder.h"
#include "anatomy/Img.h"
#include "doppler/DopplerChannel.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Gives a test its own directory on disk, filled file by file, and a view wired to two channels
// that reads from it. A test writes its segment files, pictures or raw bytes first, then builds
// the side from the folder and loads views by code. The folder must outlive that loading, because
// its destructor deletes everything in it.
class SegFolder {
public:
    SegFolder()
    {
        // The process id keeps parallel test processes apart, and the counter keeps folders within
        // one process apart.
        m_dir = std::filesystem::temp_directory_path() /
            ("kyv-anatomy-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++));
        std::filesystem::create_directories(m_dir);
    }
    ~SegFolder() { std::filesystem::remove_all(m_dir); }
    // A copy would delete the same directory a second time, under the other object's feet.
    SegFolder(const SegFolder&) = delete;
    SegFolder& operator=(const SegFolder&) = delete;

    std::wstring Path() const { return m_dir.wstring(); }
    void Seg(const std::string& code, const SegBuilder& b) const
    {
        b.Write((m_dir / (code + ".seg")).string());
    }
    void Picture(const std::string& name, int w = 64, int h = 48) const
    {
        auto p = CPicture::Create(w, h);
        // A fatal assertion only leaves this function, so the calling test runs on without the
        // picture.
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->Bitmap().SavePng((m_dir / name).string()));
    }
    void Bytes(const std::string& name, const std::vector<uint8_t>& b) const
    {
        std::ofstream((m_dir / name).string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

private:
    std::filesystem::path m_dir;
    static inline int s_next = 0;
};

struct SegSide {
    std::unique_ptr<CDopplerChannel> Channel1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> Channel2 = std::make_unique<CDopplerChannel>();
    // Declared after the channels so that it is destroyed before them: the view is given raw
    // pointers to both.
    std::unique_ptr<CImg> Img = std::make_unique<CImg>();
    explicit SegSide(const SegFolder& f)
    {
        Img->SetSiblings(nullptr, Channel1.get(), Channel2.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, 0);
        Img->SetDataFolder(f.Path());
    }
    const InsonationHitList& Hits() const { return Channel1->HitList; }
};
