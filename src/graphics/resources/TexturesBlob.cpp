/*
 * Holds the bytes of the resources cache for the texture manager. When the compiled bindump from
 * the game pack validates, it is kept as the pack's own mapping, or as an owned copy if the
 * mapping is not 4-aligned. Otherwise resources.xml is compiled into an owned buffer. Release
 * returns the blob to empty and is called before every reload. WriteBindump saves the cache only
 * when it was compiled from the XML.
 */
#include "graphics/resources/TexturesBlob.h"

#include "core/files/Files.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "graphics/resources/ResourcesCompiler.h"

#include <cstring>
#include <string>

namespace ko
{
namespace core
{

using graphics::CResourcesCache;

CTexturesBlob& CTexturesBlob::Instance()
{
    static CTexturesBlob* s_Instance = new CTexturesBlob(); // lives to process exit
    return *s_Instance;
}

void CTexturesBlob::Release()
{
    // A pack mapping goes back to the pack, and swapping m_Bytes with an empty vector frees an
    // owned buffer.
    if (m_Mapping) CGamePack::Instance().FreeFile(m_Mapping);
    m_Mapping = nullptr;
    std::vector<uint8_t>().swap(m_Bytes);
    m_Data = nullptr;
    m_Size = 0;
    m_Owned = false;
    m_BuiltFromXml = false;
}

bool CTexturesBlob::Load()
{
    // Emptying first means a reload never leaks the previous mapping or buffer.
    Release();
    CGamePack& pack = CGamePack::Instance();
    uint32_t size = 0;
    if (const void* bytes = pack.LoadFile(kBindumpPath, &size))
    {
        const CResourcesCache cache(static_cast<const uint8_t*>(bytes), size);
        uint32_t tag = 0;
        // The first 4 bytes are read as a tag, and only its top byte is logged as the bindump's
        // revision; under 4 bytes, 0 is logged.
        if (size >= 4) std::memcpy(&tag, bytes, 4);
        // A cache whose bytes are not 4-aligned is checked and used from an aligned copy.
        std::vector<uint8_t> copy;
        const bool aligned = reinterpret_cast<uintptr_t>(bytes) % 4 == 0;
        if (!aligned)
            copy.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        const CResourcesCache checked = aligned ? cache : CResourcesCache(copy.data(), size);
        if (!checked.Validate())
        {
            // Without its pictures the game would run on blank; the declarations give them back.
            CLog::Instance().Print(
                "texman", LogError,
                "Textures bindump is corrupted or has another version. Current revision: %u, "
                "bindump's revision%u; %s is read instead of %s",
                CResourcesCache::kRevision, tag >> 24, kXmlPath, kBindumpPath);
            // The rejected bindump is handed back before falling back to the XML.
            pack.FreeFile(bytes);
            if (LoadXml()) return true;
            CLog::Instance().Print("texman", LogError, "%s cannot be read either: there are no pictures",
                                   kXmlPath);
            return false;
        }
        // An aligned mapping is kept as is; an unaligned one is freed and replaced by the owned
        // copy that was validated.
        if (aligned)
        {
            m_Mapping = bytes;
            m_Data = static_cast<const uint8_t*>(bytes);
        }
        else
        {
            pack.FreeFile(bytes);
            m_Bytes.swap(copy);
            m_Data = m_Bytes.data();
            m_Owned = true;
        }
        m_Size = size;
        return true;
    }
    return LoadXml();
}

bool CTexturesBlob::LoadXml()
{
    CGamePack& pack = CGamePack::Instance();
    uint32_t size = 0;
    const void* xml = pack.LoadFile(kXmlPath, &size);
    if (!xml) return false;
    // Compile's result is not checked: a document damaged partway still yields the declarations
    // read before the damage, and Compile logs the failure itself.
    graphics::CResourcesCompiler::Compile(static_cast<const char*>(xml), size, m_Bytes);
    pack.FreeFile(xml);
    m_Data = m_Bytes.data();
    m_Size = uint32_t(m_Bytes.size());
    m_Owned = true;
    m_BuiltFromXml = true;
    return true;
}

void CTexturesBlob::ReportUnreadablePicture(const char* what, const char* path)
{
    // Each path is reported at most once.
    if (!CLog::Instance().IsFirstReport("unreadable picture", path)) return;
    CLog::Instance().Print("texman", LogError, "%s: \"%s\", a picture %s declares", what, path, kXmlPath);
}

bool CTexturesBlob::WriteBindump() const
{
    // Only a cache compiled from the XML is written; one read from the bindump is not.
    if (!m_BuiltFromXml || !m_Data) return false;
    if (!WriteFileAtomic(u"properties/resources.bindump", m_Data, m_Size))
    {
        CLog::Instance().Print("texman", LogError, "Cannot write \"%s\"", kBindumpPath);
        return false;
    }
    return true;
}

} // namespace core
} // namespace ko
