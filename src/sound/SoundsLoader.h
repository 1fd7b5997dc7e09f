// The sound declarations: "properties/sounds.bindump" when it is present and whole, else built from
// "properties/sounds.xml". Each record names a sound file, its sound id and its default parameters.
#pragma once

#include "core/text/String.h"

#include <cstdint>
#include <vector>

namespace ko
{
namespace core
{

// One declaration, 352 bytes, the same in memory and in the cache file (little-endian).
struct SoundTypeRecord
{
    StringA120 file; // lower-cased, '/' separated
    StringA88 id;
    StringA88 group;
    float balance = 0;
    float volume = 100;
    int32_t priority = 0;
    int32_t repeat = 1;
    int32_t maxConcurrent = -1;
    uint32_t flags = 0; // bit 0: load on demand
    float delay = -1;
    float speed = 1;
};
static_assert(sizeof(SoundTypeRecord) == 352, "the record size is part of the cache format");

class CSoundsLoader
{
public:
    static constexpr const char* kBindumpPath = "properties/sounds.bindump";
    static constexpr const char* kXmlPath = "properties/sounds.xml";
    static constexpr uint32_t kFlagLoadOnDemand = 1;

    // The cache when it is whole (tag, size and strings check out), else the XML; false only when
    // neither can be read.
    bool Load();
    // Writes declarations built from the XML to the cache; false when they came from the cache or the
    // file could not be written.
    bool SaveBindump();
    void Release();

    const std::vector<SoundTypeRecord>& GetRecords() const { return m_Records; }
    bool IsBuiltFromXml() const { return m_BuiltFromXml; }

    // Parses declarations from XML text (the records read before damage in the text stand); false when
    // the text is damaged.
    static bool ParseXml(const char* text, size_t size, std::vector<SoundTypeRecord>& records);
    // Checks and copies the records out of cache bytes; false when the cache is not whole.
    static bool ReadBindump(const uint8_t* data, size_t size, std::vector<SoundTypeRecord>& records);

private:
    std::vector<SoundTypeRecord> m_Records;
    bool m_BuiltFromXml = false;
};

} // namespace core
} // namespace ko
