// The registry of every clip of the game: the clip blocks in one buffer behind an index sorted by clip
// id, loaded once at start-up from the cache "properties/clips.bindump" (checked once, then used in
// place) or compiled from the clips XML. Clips point into the buffer for the rest of the process.
#pragma once

#include "anim/ClipRecords.h"
#include "core/text/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ko::misc::anim
{

class CClipsLoader
{
public:
    using ClipObjectBase = anim::ClipObjectBase;
    // Finished clip blocks by clip id while the XML is compiled.
    using ClipMap = std::map<StringA88, std::vector<uint8_t>>;

    static CClipsLoader& Instance();
    // Tests only: frees every buffer, loaded and replaced; no clip may be alive.
    static void ResetForTests();

    // Fills the registry from the cache, or from the XML when there is no cache or it is damaged.
    bool Load();
    // Writes a buffer compiled from the XML as "properties/clips.bindump"; false when the buffer came
    // from the cache or the file could not be written (the old file then stays whole).
    bool SaveBindump() const;
    // Compiles one clips XML file, read straight from the file system, into blocks added to clips.
    bool LoadClipFile(const std::u16string& path, ClipMap& clips);
    // The block of the clip with that id, or null.
    const ClipHeader* FindClip(const StringA88& id) const;

    const uint8_t* GetBuffer() const { return m_Buffer; }
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetClipCount() const;
    bool IsCompiled() const { return m_Compiled; }
    // Where the clips came from, for the lines that name a place in them: the cache, the clips XML or
    // the clips folder's files.
    const std::string& GetSourceName() const { return m_Source; }

    // Whether bytes form a registry whose every index entry, block, record and string can be read
    // in place; why gets the first fault.
    static bool CheckCache(const uint8_t* data, size_t size, std::string* why = nullptr);

    CClipsLoader(const CClipsLoader&) = delete;
    CClipsLoader& operator=(const CClipsLoader&) = delete;

private:
    CClipsLoader() = default;
    ~CClipsLoader();

    // A buffer and who releases it: the game pack, or our own heap.
    struct Holder
    {
        const void* packData = nullptr;
        std::unique_ptr<uint32_t[]> heap;
    };

    void Retire();
    void Compile();

    const uint8_t* m_Buffer = nullptr;
    uint32_t m_Size = 0;
    bool m_Compiled = false;
    std::string m_Source;
    Holder m_Holder;
    // Buffers replaced by a later Load: clips made before may still point into them.
    std::vector<Holder> m_Retired;
};

} // namespace ko::misc::anim
