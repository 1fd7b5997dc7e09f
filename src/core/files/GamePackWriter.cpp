/*
 * Builds a pack in memory and writes it to disk. WriteGamePack walks a folder recursively and
 * reads each regular file into a GamePackFile named by its path relative to the folder. It then
 * passes the list to BuildGamePack, which checks and sorts the names and lays out the header, the
 * entries and the aligned data in one zero-filled buffer. The buffer is written through
 * WriteFileAtomic.
 */
#include "core/files/GamePackWriter.h"

#include "core/files/Files.h"
#include "core/files/GamePack.h"
#include "core/files/GamePackFormat.h"
#include "core/text/String.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace ko
{
namespace core
{

namespace
{

bool Fail(std::string* error, const std::string& why)
{
    if (error) *error = why;
    return false;
}

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    std::memcpy(&out[at], &v, 2);
}
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    std::memcpy(&out[at], &v, 4);
}

constexpr uint64_t kAlignment = 16;

} // namespace

bool BuildGamePack(std::vector<GamePackFile> files, std::vector<uint8_t>& out, std::string* error)
{
    for (GamePackFile& file : files)
    {
        file.name = ToNativePath(file.name);
        if (!IsSafeRelativePath(file.name)) return Fail(error, "unsafe name \"" + file.name + "\"");
        // A name takes at most kNameCapacity - 1 bytes; a longer name is refused, never cut.
        if (file.name.size() >= CGamePack::kNameCapacity)
            return Fail(error, "name too long \"" + file.name + "\"");
    }
    // Sorting puts equal names side by side, so one pass over neighbours finds every duplicate.
    std::sort(files.begin(), files.end(),
              [](const GamePackFile& a, const GamePackFile& b) { return a.name < b.name; });
    for (size_t i = 1; i < files.size(); ++i)
    {
        if (files[i].name == files[i - 1].name)
            return Fail(error, "name given twice \"" + files[i].name + "\"");
    }

    // The data area starts right after the header and the full table of entries.
    uint64_t position = CGamePack::kHeaderSize + static_cast<uint64_t>(files.size()) * CGamePack::kEntrySize;
    std::vector<uint64_t> offsets;
    for (const GamePackFile& file : files)
    {
        // Four bytes are kept for the size prefix, then the offset is rounded up to 16: from
        // position 300, (300 + 4 + 15) / 16 * 16 = 304, with the size at 300..303; from 301 it
        // gives 320.
        uint64_t offset = (position + 4 + kAlignment - 1) / kAlignment * kAlignment;
        offsets.push_back(offset);
        position = offset + file.data.size();
    }
    // The check comes after the whole layout, so every 32-bit cast below is exact.
    if (position > UINT32_MAX) return Fail(error, "pack larger than 4 GiB");

    // Zero fill leaves the padding, the unused name bytes and the entry gap zero.
    out.assign(static_cast<size_t>(position), 0);
    std::memcpy(&out[0], kGamePackMagic, 4);
    PutU32(out, 4, static_cast<uint32_t>(files.size()));
    PutU32(out, 8, static_cast<uint32_t>(position));
    for (size_t i = 0; i < files.size(); ++i)
    {
        const GamePackFile& file = files[i];
        size_t entry = CGamePack::kHeaderSize + i * CGamePack::kEntrySize;
        uint16_t length = static_cast<uint16_t>(file.name.size());
        PutU16(out, entry, length);
        PutU16(out, entry + 2, static_cast<uint16_t>(CGamePack::kNameCapacity));
        PutU16(out, entry + 4, GamePackNameHash(file.name.data(), length));
        std::memcpy(&out[entry + 8], file.name.data(), length);
        uint32_t size = static_cast<uint32_t>(file.data.size());
        uint32_t offset = static_cast<uint32_t>(offsets[i]);
        PutU32(out, entry + 120, size);
        PutU32(out, entry + 124, offset);
        // The offset is at least the previous end plus 4, so the size copy always lands in that
        // file's own padding.
        PutU32(out, offset - 4, size);
        if (size) std::memcpy(&out[offset], file.data.data(), size);
    }
    return true;
}

bool WriteGamePack(const std::string& folder, const std::string& out, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path root(folder);
    if (!fs::is_directory(root, ec)) return Fail(error, "not a folder: " + folder);
    fs::path target = fs::absolute(fs::path(out), ec);

    std::vector<GamePackFile> files;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    {
        if (!it->is_regular_file(ec)) continue;
        // Without this, rebuilding into a folder that holds the last pack would pack that pack
        // too.
        if (fs::exists(target, ec) && fs::equivalent(it->path(), target, ec)) continue;
        GamePackFile file;
        file.name = it->path().lexically_relative(root).generic_string();
        std::ifstream in(it->path(), std::ios::binary);
        if (!in.is_open()) return Fail(error, "cannot open " + it->path().string());
        file.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return Fail(error, "cannot read " + it->path().string());
        files.push_back(std::move(file));
    }
    if (ec) return Fail(error, "cannot list " + folder + ": " + ec.message());

    std::vector<uint8_t> bytes;
    if (!BuildGamePack(std::move(files), bytes, error)) return false;
    if (!WriteFileAtomic(Utf8ToWide(out), bytes.data(), bytes.size()))
        return Fail(error, "cannot write " + out);
    chmod(out.c_str(), 0644); // shipped read-only data, not a private save
    return true;
}

} // namespace core
} // namespace ko
