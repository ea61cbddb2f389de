// The program folder generator: a set of registered steps, each writing some
// files of the program folder from the readable sources in data/src.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace kyvgen {

namespace fs = std::filesystem;

// Thrown by GenContext::Fail; the driver prints it and exits non-zero.
class GenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Little-endian binary record builder: append fields one by one.
class ByteWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v);
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v);
    void F32(float v);
    void F64(double v);
    void Bytes(const void* data, size_t n);
    void Zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    // Fixed field of `chars` UTF-16LE code units from UTF-8 text, zero padded;
    // fails when the text (plus a terminating zero) does not fit.
    void Utf16Fixed(std::string_view utf8, size_t chars);
    // Fixed field of `n` 8-bit characters, zero padded, with a terminating zero.
    void AnsiFixed(std::string_view text, size_t n);
    // Pads with zeros up to absolute offset `offset` (fails when already past it).
    void PadTo(size_t offset);
    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }
    std::vector<uint8_t>& Data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// UTF-8 <-> UTF-32 and UTF-16LE helpers (the generator's own small codec).
std::u32string DecodeUtf8(std::string_view utf8);  // fails on malformed input
std::vector<uint8_t> EncodeUtf16Le(std::u32string_view text, bool withBom);

class GenContext {
public:
    GenContext(fs::path srcDir, fs::path outDir);

    const fs::path& SrcDir() const { return m_srcDir; }
    const fs::path& OutDir() const { return m_outDir; }
    fs::path Src(std::string_view rel) const { return m_srcDir / rel; }
    fs::path Out(std::string_view rel) const { return m_outDir / rel; }

    // Reading sources (fail loudly when missing).
    std::string ReadSourceText(std::string_view rel) const;  // UTF-8, BOM removed
    std::vector<uint8_t> ReadSourceBytes(std::string_view rel) const;
    bool SourceExists(std::string_view rel) const { return fs::exists(Src(rel)); }

    // Writing outputs (folders created as needed; a file is rewritten only when
    // its content changed, so the build does not see spurious changes).
    void MakeFolder(std::string_view rel) const;
    void WriteBytes(std::string_view rel, const std::vector<uint8_t>& bytes) const;
    void WriteBytes(std::string_view rel, const ByteWriter& w) const { WriteBytes(rel, w.Data()); }
    // UTF-8 text written as UTF-16LE with BOM; with crlf, every LF becomes CR LF
    // (existing CR LF pairs are kept).
    void WriteUtf16Text(std::string_view rel, std::string_view utf8, bool crlf = true) const;
    // UTF-8 text written as bytes; with crlf, LF becomes CR LF.
    void WriteAnsiText(std::string_view rel, std::string_view text, bool crlf = true) const;
    void WritePng(std::string_view rel, cairo_surface_t* surface) const;
    // Opaque JPEG of an ARGB32/RGB24 surface; quality 1..100.
    void WriteJpeg(std::string_view rel, cairo_surface_t* surface, int quality = 92) const;

    // Error reporting: Fail throws (the whole run fails), Note just logs.
    [[noreturn]] void Fail(const std::string& message) const;
    void Note(const std::string& message) const;

    int FilesWritten() const { return m_written; }

private:
    fs::path m_srcDir;
    fs::path m_outDir;
    mutable int m_written = 0;
};

// A generator step; steps run in ascending `order`, then by name.
using StepFn = void (*)(GenContext&);
struct Step {
    const char* name;
    int order;
    StepFn fn;
};

std::vector<Step>& StepRegistry();

struct StepRegistrar {
    StepRegistrar(const char* name, int order, StepFn fn) { StepRegistry().push_back({name, order, fn}); }
};

// Order bands: folders first, then plain files, then files that need others.
constexpr int OrderFolders = 0;
constexpr int OrderFiles = 100;
constexpr int OrderLate = 200;

}  // namespace kyvgen

// KYV_GEN_STEP(Name, order) { ...body using `ctx`... }
#define KYV_GEN_STEP(Name, order)                                                                            \
    static void KyvGenStep_##Name(::kyvgen::GenContext& ctx);                                                \
    static ::kyvgen::StepRegistrar kyvGenReg_##Name(#Name, order, KyvGenStep_##Name);                        \
    static void KyvGenStep_##Name([[maybe_unused]] ::kyvgen::GenContext& ctx)
