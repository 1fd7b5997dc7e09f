// The bytes of the resources cache: "properties/resources.bindump" used in place from the game pack, or
// the cache compiled from "properties/resources.xml" when there is no good bindump.
#pragma once

#include "graphics/resources/ResourcesCache.h"

#include <cstdint>
#include <vector>

namespace ko
{
namespace core
{

class CTexturesBlob
{
public:
    static constexpr const char* kBindumpPath = "properties/resources.bindump";
    static constexpr const char* kXmlPath = "properties/resources.xml";

    // A picture that a surface of the declarations names and that cannot be read: said once a start,
    // whichever of the cache's making (what = "Cannot load surface dimensions") and the surface's loading
    // finds it first, naming the declarations.
    static void ReportUnreadablePicture(const char* what, const char* path);

    // The running game's cache; the dump runs make their own holder.
    static CTexturesBlob& Instance();

    CTexturesBlob() = default;
    ~CTexturesBlob() { Release(); }
    CTexturesBlob(const CTexturesBlob&) = delete;
    CTexturesBlob& operator=(const CTexturesBlob&) = delete;

    // True when a cache is available afterwards. A bindump that is damaged or of another revision is
    // reported, and the XML is compiled in its place.
    bool Load();
    // Writes a cache compiled from the XML to the bindump; true when written.
    bool WriteBindump() const;
    void Release();

    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }
    bool IsOwned() const { return m_Owned; }
    bool IsBuiltFromXml() const { return m_BuiltFromXml; }
    graphics::CResourcesCache GetCache() const { return graphics::CResourcesCache(m_Data, m_Size); }

private:
    bool LoadXml();

    const uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
    bool m_Owned = false;
    bool m_BuiltFromXml = false;
    const void* m_Mapping = nullptr; // the game pack's bytes, returned on release
    std::vector<uint8_t> m_Bytes;    // owned bytes
};

} // namespace core
} // namespace ko
