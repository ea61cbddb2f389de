// Each kind of damage a segment file can carry, for the reader's and the view's fault tests.
#pragma once

#include "SegBuilder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// A damage spoils the builder's F1 file: it changes the builder and writes the bytes
// again, or changes the bytes directly.
using Spoiler = void (*)(SegBuilder&, std::vector<uint8_t>&);

// What labels the failing case in the test trace. Apply expects a fresh F1 builder and its bytes,
// and leaves the damaged file in the bytes; changing the builder alone has no effect until they
// are rebuilt.
struct Spoil {
    const char* What;
    Spoiler Apply;
};

// Direct patches rely on the file layout: last index at offset 4, name count at 8, then names from
// 48 in slots of 7 bytes. So 48 + 14 is slot 2, the vessel's name, and "BASABAS" fills it without
// leaving room for a terminator.
inline const Spoil Spoils[] = {
    {"empty file", [](SegBuilder&, std::vector<uint8_t>& v) { v.clear(); }},
    {"no header size", [](SegBuilder&, std::vector<uint8_t>& v) { v.resize(2); }},
    {"header size above 512",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         b.HeaderSizeField = 600;
         v = b.Bytes();
     }},
    {"header size 0",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         b.HeaderSizeField = 0;
         v = b.Bytes();
     }},
    {"header size below 512",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         b.HeaderSizeField = 100;
         v = b.Bytes();
     }},
    {"negative header size",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         // The right magnitude with the wrong sign, so a check that ignores the sign would let it
         // through.
         b.HeaderSizeField = -512;
         v = b.Bytes();
     }},
    {"header cut off", [](SegBuilder&, std::vector<uint8_t>& v) { v.resize(300); }},
    {"points cut off", [](SegBuilder&, std::vector<uint8_t>& v) { v.resize(v.size() - 10); }},
    {"no points", [](SegBuilder&, std::vector<uint8_t>& v) { v.resize(512); }},
    {"more points announced",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         // A last index of 20 announces 21 points, but F1 carries seven.
         b.LastField = 20;
         v = b.Bytes();
     }},
    {"negative last index",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         b.LastField = -5;
         v = b.Bytes();
         // Patched after the rebuild, so the file holds -5 whatever the builder writes for a
         // negative field.
         std::memcpy(v.data() + 4, &b.LastField, 4);
     }},
    {"huge last index",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         // Adding 1 to get the point count would overflow a 32-bit integer. Limited to 127, it
         // still asks for 128 points, far more than F1 has.
         b.LastField = 0x7FFFFFFF;
         v = b.Bytes();
     }},
    {"name count above 32",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         b.NameCountField = 40;
         v = b.Bytes();
     }},
    {"negative name count",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         // The rebuild comes first; done after the patch, it would overwrite the count.
         v = b.Bytes();
         const int32_t n = -3;
         std::memcpy(v.data() + 8, &n, 4);
     }},
    {"name index beyond the names",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         b.Points[5].Name = 7;
         v = b.Bytes();
     }},
    {"name index far out",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         // Multiplied by the 7-byte slot size, this index exceeds the 32-bit range, so it has to
         // be checked before any offset is computed.
         b.Points[6].Name = 1 << 30;
         v = b.Bytes();
     }},
    {"negative name index",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         b.Points[2].Name = -1;
         v = b.Bytes();
     }},
    {"unterminated name",
     [](SegBuilder&, std::vector<uint8_t>& v) { std::memcpy(v.data() + 48 + 14, "BASABAS", 7); }},
    {"point on an empty name",
     [](SegBuilder&, std::vector<uint8_t>& v) { std::memset(v.data() + 48 + 14, 0, 7); }},
    {"coordinate not a number",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         // NaN compares false with both limits, so a test for "too low or too high" alone would
         // accept it.
         b.Points[6].Z = NAN;
         v = b.Bytes();
     }},
    {"coordinate infinite",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         b.Points[5].X = INFINITY;
         v = b.Bytes();
     }},
    {"coordinate far away",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         // Finite, so a check for infinity passes it, but its square is beyond the float range and
         // would spoil any distance computed from it.
         b.Points[6].Y = -3e30f;
         v = b.Bytes();
     }},
    {"probe far away",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         b.Probe[0] = 1e20f;
         v = b.Bytes();
     }},
    {"cone width huge",
     [](SegBuilder& b, std::vector<uint8_t>& v) {
         b.Cone = 1e12f;
         v = b.Bytes();
     }},
    {"design layout huge",
     [](SegBuilder&, std::vector<uint8_t>& v) {
         // Also finite, so this field needs a range check of its own.
         const float f = -2e36f;
         std::memcpy(v.data() + 36, &f, 4);
     }},
};
