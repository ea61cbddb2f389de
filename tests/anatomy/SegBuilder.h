// Builds small synthetic segment files for the anatomy tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Collects names and points in memory and lays them out as the bytes of a segment file: a 512-byte
// header followed by one 20-byte record per point. The shape helpers all go through Add, which
// turns a name into its index in Names. Bytes then serialises the current fields and Write saves
// that result. The header fields can be set to disagree with the real contents, which lets tests
// make damaged files.
struct SegBuilder {
    struct Pt {
        int Name;
        float X, Y, Z;
        uint32_t Packed;
    };
    int Approach = 1;
    std::vector<std::string> Names = {"PROBE", "WINDOW"};
    std::vector<Pt> Points;
    float Probe[3] = {0, 0, 60.25f};
    float Handle = 40, Cone = 12, A1 = 0, A2 = 0, Depth = 50;
    float InsK = 0.3f, AnaK = 0.31f;
    // Written as it stands; the header itself is 512 bytes whatever this says.
    int32_t HeaderSizeField = 512;
    // Any negative value selects the real figure, so a negative field can only be made by patching
    // the finished bytes.
    int32_t LastField = -1;       // -1: points - 1
    int32_t NameCountField = -1;  // -1: names

    static uint32_t Pack(float value, float radius_mm)
    {
        // Hundredths go in the upper 16 bits and tenths of a millimetre in the lower, both
        // rounded. Pack(0.8, 5.0) gives 80 << 16 | 50. Inputs must not be negative, and a radius
        // above 6553.5 would spill into the value.
        return (static_cast<uint32_t>(value * 100.0f + 0.5f) << 16) |
            static_cast<uint32_t>(radius_mm * 10.0f + 0.5f);
    }
    int NameIndex(const std::string& n)
    {
        for (size_t i = 0; i < Names.size(); ++i)
            if (Names[i] == n)
                return static_cast<int>(i);
        // Points store this index, so the order of Names must not change once points exist.
        Names.push_back(n);
        return static_cast<int>(Names.size() - 1);
    }
    void Add(const std::string& name, float x, float y, float z, uint32_t packed)
    {
        Points.push_back({NameIndex(name), x, y, z, packed});
    }
    // A 2 x 2 PROBE square of half-size s at height z.
    void ProbeSquare(float s, float z)
    {
        Add("PROBE", -s, -s, z, 0);
        Add("PROBE", s, -s, z, 0);
        Add("PROBE", -s, s, z, 0);
        Add("PROBE", s, s, z, 0);
    }
    // A PROBE grid with the given spacing, flat at height z.
    void ProbeGrid(float half, float step, float z)
    {
        // The small margin keeps the last row when repeated float additions overshoot slightly. A
        // half of 8 and a step of 4 give 5 x 5 points.
        for (float y = -half; y <= half + 1e-3f; y += step)
            for (float x = -half; x <= half + 1e-3f; x += step)
                Add("PROBE", x, y, z, 0);
    }
    // A straight vessel segment from a to b through n points.
    void Vessel(const std::string& name, const float a[3], const float b[3], int n, float echo = 1.0f)
    {
        for (int i = 0; i < n; ++i) {
            // With n = 1 the division would be 0 / 0, so the single point is placed at a. With n =
            // 5, t runs 0, 0.25, 0.5, 0.75, 1.
            const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
            Add(name, a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t,
                Pack(echo, 0));
        }
    }

    static void I32(std::vector<uint8_t>& b, size_t off, int32_t v)
    {
        if (b.size() < off + 4)
            b.resize(off + 4);
        std::memcpy(b.data() + off, &v, 4);
    }
    static void F32(std::vector<uint8_t>& b, size_t off, float v)
    {
        if (b.size() < off + 4)
            b.resize(off + 4);
        std::memcpy(b.data() + off, &v, 4);
    }
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> b(512, 0);
        I32(b, 0, HeaderSizeField);
        // This field holds the last index and not the count: the seven points of F1 give 6, and no
        // points give -1.
        I32(b, 4, LastField >= 0 ? LastField : static_cast<int32_t>(Points.size()) - 1);
        I32(b, 8, NameCountField >= 0 ? NameCountField : static_cast<int32_t>(Names.size()));
        F32(b, 12, 400);
        F32(b, 16, 300);
        I32(b, 20, Approach);
        F32(b, 24, InsK);
        F32(b, 44, AnaK);
        // Thirty-two slots of 7 bytes fill 48 to 271, right up to the probe position at 272. A
        // 7-character name has no terminating zero.
        for (size_t i = 0; i < Names.size() && i < 32; ++i)
            std::memcpy(b.data() + 48 + 7 * i, Names[i].c_str(), std::min<size_t>(Names[i].size(), 7));
        F32(b, 272, Probe[0]);
        F32(b, 276, Probe[1]);
        F32(b, 280, Probe[2]);
        F32(b, 284, Handle);
        F32(b, 288, Cone);
        F32(b, 292, A1);
        F32(b, 296, A2);
        F32(b, 300, Depth);
        F32(b, 308, 32);
        F32(b, 312, 32);
        I32(b, 328, 3202);
        for (const Pt& p : Points) {
            const size_t off = b.size();
            b.resize(off + 20);
            std::memcpy(b.data() + off, &p.Name, 4);
            std::memcpy(b.data() + off + 4, &p.X, 4);
            std::memcpy(b.data() + off + 8, &p.Y, 4);
            std::memcpy(b.data() + off + 12, &p.Z, 4);
            std::memcpy(b.data() + off + 16, &p.Packed, 4);
        }
        return b;
    }
    void Write(const std::string& path) const
    {
        const std::vector<uint8_t> b = Bytes();
        // The temporary stream closes at the end of this statement, so the file is complete when
        // Write returns.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    // The reading notes' F1 fixture: a BASA vessel straight down the beam.
    static SegBuilder F1()
    {
        SegBuilder s;
        // Fixes the indices before any point is added: PROBE 0, WINDOW 1, BASA 2.
        s.Names = {"PROBE", "WINDOW", "BASA"};
        s.ProbeSquare(8, 60.25f);
        s.Add("WINDOW", 0, 0, 40, (80u << 16) | 50u);
        s.Add("BASA", 0, 0, 30, 100u << 16);
        s.Add("BASA", 0, 0, -10, 100u << 16);
        return s;
    }
};
