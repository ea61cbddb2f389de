/*
 * Wraps POSIX file calls and std::filesystem behind wide-string paths and converts text between
 * UTF-8, UTF-16LE and wide strings. The path functions pass their argument through ToNativePath,
 * so the UTF-8 encoder sits under the file access; the two folder getters go the other way and
 * decode bytes from the system with Utf8ToWide. Failures come back as false or -1 rather than
 * exceptions from the file calls, and malformed text turns into U+FFFD instead of stopping a
 * conversion. The only shared state is the program folder override, which is guarded by a mutex.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr wchar_t Replacement = 0xFFFD;  // for malformed input
constexpr const char* SettingsSubfolder = "Kyv Simulator";

// Guards g_programFolderOverride; hold it for every read and write of that string.
std::mutex g_folderMutex;
std::wstring g_programFolderOverride;

// The empty test comes first because back() on an empty string is undefined. An empty input
// becomes "/", the root, not the current folder.
std::wstring WithSlash(std::wstring s)
{
    if (s.empty() || s.back() != L'/')
        s.push_back(L'/');
    return s;
}

// Surrogates D800..DFFF are refused because they stand for a character only as a UTF-16 pair. A
// negative wchar_t cast to uint32_t lands above 0x10FFFF and is refused too.
bool IsValidCodePoint(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

// ---------------------------------------------------------------- folders
std::wstring GetExecutableFolder()
{
    {
        // The inner block releases the lock before the symlink is read; the override is copied
        // while it is still held.
        std::lock_guard lock(g_folderMutex);
        if (!g_programFolderOverride.empty())
            return WithSlash(g_programFolderOverride);
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Without a readable link the result is relative, so it then follows the current working
    // directory.
    if (ec)
        return L"./";
    return WithSlash(Utf8ToWide(exe.parent_path().string()));
}

void SetProgramFolderOverride(const std::wstring& folder)
{
    std::lock_guard lock(g_folderMutex);
    g_programFolderOverride = folder;
}

// Builds the path only; the folder itself is not created here.
std::wstring GetSettingsFolder()
{
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, and an empty HOME counts as unset. Each branch leaves
    // base non-empty, which back() below relies on.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0])
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    if (base.back() != '/')
        base.push_back('/');
    return Utf8ToWide(base + SettingsSubfolder + "/");
}

// ---------------------------------------------------------------- paths
std::string ToNativePath(const std::wstring& path)
{
    // Works on a copy. Since every backslash becomes a separator, a file whose name really
    // contains one cannot be addressed through these functions.
    std::wstring p = path;
    for (wchar_t& c : p)
        if (c == L'\\')
            c = L'/';
    return WideToUtf8(p);
}

// stat follows symbolic links, so a dangling link reports false, as does a path whose parent
// folder may not be searched.
bool PathExists(const std::wstring& path)
{
    struct stat st { };
    return stat(ToNativePath(path).c_str(), &st) == 0;
}

bool IsRegularFile(const std::wstring& path)
{
    struct stat st { };
    return stat(ToNativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::wstring& path)
{
    struct stat st { };
    return stat(ToNativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty file gives 0, so callers must test for a negative result to detect failure.
int64_t GetFileSize(const std::wstring& path)
{
    struct stat st { };
    if (stat(ToNativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool CreateFolder(const std::wstring& path)
{
    std::error_code ec;
    const fs::path p(ToNativePath(path));
    fs::create_directories(p, ec);
    // The answer comes from this check, because create_directories also returns false when the
    // folder was already there.
    return fs::is_directory(p, ec);
}

bool CopyFileOver(const std::wstring& from, const std::wstring& to)
{
    if (!IsRegularFile(from))
        return false;
    std::error_code ec;
    const fs::path dst(ToNativePath(to));
    fs::copy_file(ToNativePath(from), dst, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return false;
    // copy_file carries the source's mode over, so a read-only source would leave a copy the owner
    // could not rewrite. A failure of this step is ignored: the content has already been copied.
    fs::permissions(dst, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    return true;
}

bool DeleteFileAt(const std::wstring& path) { return ::unlink(ToNativePath(path).c_str()) == 0; }

// ---------------------------------------------------------------- reading and writing
long ReadFileInto(const std::wstring& path, void* buf, size_t cap)
{
    const int fd = ::open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st { };
    // Checks the opened descriptor rather than the path, so the test and the reads concern the
    // same file even if the name is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    size_t total = 0;
    auto* out = static_cast<uint8_t*>(buf);
    // read may return fewer bytes than asked, so loop until the cap or the end of the file. A
    // result equal to cap does not tell whether more data follows.
    while (total < cap) {
        const ssize_t n = ::read(fd, out + total, cap - total);
        if (n < 0) {
            ::close(fd);
            return -1;
        }
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
    }
    ::close(fd);
    return static_cast<long>(total);
}

bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& out, size_t maxBytes)
{
    out.clear();
    const int64_t size = GetFileSize(path);
    if (size < 0)
        return false;
    // The size may change under us; read at most the cap and keep what came.
    const size_t want = std::min<size_t>(static_cast<size_t>(size) + 1, maxBytes);
    out.resize(want);
    const long n = ReadFileInto(path, out.data(), want);
    if (n < 0) {
        out.clear();
        return false;
    }
    // Cuts the buffer to what arrived, which is less than want when the file ends first: a 10-byte
    // file asks for 11 and keeps 10.
    out.resize(static_cast<size_t>(n));
    return true;
}

bool WriteFileAtomic(const std::wstring& path, const void* data, size_t bytes)
{
    const std::string target = ToNativePath(path);
    // The temporary file sits in the target's folder so that rename stays within one file system;
    // the pid gives each process its own name.
    const std::string temp = target + ".tmp" + std::to_string(::getpid());
    // A file that is replaced keeps its mode (exactly: the umask does not narrow it).
    struct stat existing { };
    const bool replaces = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    const mode_t mode = replaces ? (existing.st_mode & 07777) : 0644;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // The mode passed to open is reduced by the umask: 0664 under umask 022 would become 0644, and
    // fchmod puts 0664 back.
    if (replaces && ::fchmod(fd, mode) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::write(fd, p + done, bytes - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename comes only after all bytes are written and flushed, so a reader opening the
    // target gets the old content or the new, not a part of it.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Writes in place: bytes outside the range stay, and an offset past the end leaves a gap that
// reads as zeros. After a failure, the part already written remains.
bool WriteFileAt(const std::wstring& path, size_t offset, const void* data, size_t bytes)
{
    const int fd = ::open(ToNativePath(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pwrite(fd, p + done, bytes - done, static_cast<off_t>(offset + done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

// ---------------------------------------------------------------- UTF-16LE
std::wstring Utf16LeToWide(const uint8_t* bytes, size_t count, bool* hadBom)
{
    std::wstring out;
    size_t i = 0;
    const bool bom = count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    if (hadBom)
        *hadBom = bom;
    if (bom)
        i = 2;
    out.reserve((count - i) / 2 + 1);
    // The low byte comes first: 3D D8 gives 0xD83D. Callers must make sure that k + 1 is within
    // count.
    auto unitAt = [&](size_t k) { return static_cast<uint32_t>(bytes[k] | (bytes[k + 1] << 8)); };
    while (i + 1 < count) {
        const uint32_t u = unitAt(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < count) {
                const uint32_t lo = unitAt(i);
                // The second unit is consumed only if it completes the pair. D83D DE00 gives
                // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, while D83D 0041 gives U+FFFD and then
                // decodes 0041 as "A" on the next pass.
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    i += 2;
                    out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
                    continue;
                }
            }
            out.push_back(Replacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out.push_back(Replacement);
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    if (i < count)  // odd trailing byte
        out.push_back(Replacement);
    return out;
}

std::wstring Utf16LeToWide(const std::vector<uint8_t>& bytes, bool* hadBom)
{
    return Utf16LeToWide(bytes.data(), bytes.size(), hadBom);
}

std::vector<uint8_t> WideToUtf16Le(const std::wstring& text, bool withBom)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2 + 2);
    auto put = [&](uint32_t u) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    };
    if (withBom)
        put(0xFEFF);
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (!IsValidCodePoint(c))
            c = Replacement;
        if (c >= 0x10000) {
            // Leaves a 20-bit value, split into ten bits per surrogate: U+1F600 becomes 0xF600,
            // giving D83D and DE00.
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// Agrees with WideToUtf16Le without a BOM: an invalid code point counts as one unit because it is
// written as U+FFFD.
size_t Utf16Length(const std::wstring& text)
{
    size_t n = 0;
    for (wchar_t wc : text)
        n += static_cast<uint32_t>(wc) >= 0x10000 && IsValidCodePoint(static_cast<uint32_t>(wc)) ? 2 : 1;
    return n;
}

// ---------------------------------------------------------------- UTF-8
std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    WideToUtf8Into(text, out);
    return out;
}

void WideToUtf8Into(std::wstring_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (!IsValidCodePoint(c))
            c = Replacement;
        // The ranges pick the shortest form, with six payload bits in each trailing byte: U+00E9
        // becomes C3 A9.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        int extra = 0;
        uint32_t c = 0;
        // The smallest value that needs this sequence length; anything lower is an overlong form
        // and is rejected below.
        uint32_t minValue = 0;
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
            minValue = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
            minValue = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
            minValue = 0x10000;
        } else {
            out.push_back(Replacement);
            ++i;
            continue;
        }
        size_t k = 1;
        bool ok = true;
        for (; k <= static_cast<size_t>(extra); ++k) {
            // Stops at the first byte that does not continue the sequence, leaving k at its
            // offset.
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (!ok || c < minValue || !IsValidCodePoint(c)) {
            out.push_back(Replacement);
            // A broken sequence skips the lead byte and its good continuations, then resumes at
            // the offending byte: E2 82 41 gives one U+FFFD and "A". A complete but invalid one is
            // skipped whole: C0 80 gives a single U+FFFD.
            i += ok ? k : std::max<size_t>(k, 1);
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i += k;
    }
    return out;
}
