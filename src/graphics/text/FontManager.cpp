/*
 * Gives each declared font its id, colour, texture and properties block, caching blocks by
 * properties path so that fonts naming one file share a block. LoadFont tries the cache first,
 * then the ".bindump" beside the file through UseBindump, and otherwise compiles the XML with
 * BuildFontProperties and keeps the owned result. A bindump used in place points into the game
 * pack's bytes, which the destructor frees. WriteBindumps writes only the blocks built from XML.
 */
#include "graphics/text/FontManager.h"

#include "core/files/Files.h"
#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "graphics/resources/TextureManager.h"

#include <cstring>

namespace ko
{
namespace core
{

using graphics::CFont;
using graphics::FontBlock;
using graphics::FontProperties;

namespace
{
CFontManager* g_Instance = nullptr;

std::string BindumpPath(const std::string& path)
{
    return path + ".bindump";
}
} // namespace

CFontManager& CFontManager::Instance()
{
    if (!g_Instance) g_Instance = new CFontManager(); // lives to process exit
    return *g_Instance;
}

void CFontManager::ResetForTests()
{
    // Deleting runs the destructor, which returns any in-place bindump bytes to the game pack.
    delete g_Instance;
    g_Instance = nullptr;
}

void CFontManager::AddBuiltPropertiesForTests(const std::string& path, FontBlock block)
{
    // Creates the entry for path, or takes the existing one and replaces its owned block; block
    // then points into that storage.
    CachedProperties& cached = m_Properties[path];
    cached.builtFromXml = true;
    cached.owned = std::move(block);
    cached.block = cached.owned.Get();
}

CFontManager::~CFontManager()
{
    for (auto& [path, cached] : m_Properties)
        if (cached.mapping) CGamePack::Instance().FreeFile(cached.mapping);
}

const FontProperties* CFontManager::GetCachedProperties(const std::string& path, bool* builtFromXml) const
{
    const auto found = m_Properties.find(path);
    if (found == m_Properties.end()) return nullptr;
    if (builtFromXml) *builtFromXml = found->second.builtFromXml;
    return found->second.block;
}

bool CFontManager::UseBindump(const char* fontId, const std::string& path)
{
    CGamePack& pack = CGamePack::Instance();
    const std::string name = BindumpPath(path);
    // A missing or localized bindump means the caller compiles the XML instead.
    if (!pack.IsFileExist(name) || pack.IsLocalized(name)) return false;
    uint32_t size = 0;
    const void* bytes = pack.LoadFile(name, &size);

    // Used in place when its words are aligned; a pack may place it anywhere, so otherwise a copy.
    CachedProperties cached;
    // A null load also counts as aligned (0 % 4 is 0), so no copy is made, and the check below
    // rejects it.
    const bool aligned = reinterpret_cast<uintptr_t>(bytes) % 4 == 0;
    if (bytes && !aligned)
    {
        // Rounded up to whole zero-filled words: a size of 10 gives 3 words (12 bytes).
        cached.owned.storage.reset(new uint32_t[(size_t(size) + 3) / 4]());
        cached.owned.size = size;
        std::memcpy(cached.owned.storage.get(), bytes, size);
    }
    const void* block = aligned ? bytes : static_cast<const void*>(cached.owned.storage.get());
    if (!bytes || !FontProperties::Validate(block, size))
    {
        CLog::Instance().Print("font", LogWarning, "Font '%s' properties cache '%s' is damaged; reading '%s'",
                               fontId, name.c_str(), path.c_str());
        // Returning false sends LoadFont on to read and compile the XML properties file.
        pack.FreeFile(bytes);
        return false;
    }
    // The block points either into the pack's bytes, kept as mapping until the destructor, or into
    // the copy's heap storage, whose address survives the move into the map.
    cached.block = static_cast<const FontProperties*>(block);
    if (aligned)
        cached.mapping = bytes;
    else
        pack.FreeFile(bytes);
    m_Properties[path] = std::move(cached);
    return true;
}

bool CFontManager::LoadFont(const FontDeclaration& declaration, CFont& font)
{
    font.SetId(StringA88(declaration.id.c_str()));
    font.SetColor(declaration.color);
    const graphics::CTexture* texture = CTextureManager::Instance().GetItem(declaration.image.c_str());
    if (!texture)
    {
        CLog::Instance().Print("font", LogError, "Cannot find '%s' font's texture '%s'",
                               declaration.id.c_str(), declaration.image.c_str());
        return false;
    }
    font.SetTexture(texture);

    const std::string& path = declaration.file;
    // Any font naming an already-read file reuses that block, whether it came from XML or a
    // bindump.
    if (const FontProperties* cached = GetCachedProperties(path))
    {
        font.SetProperties(cached);
        return true;
    }
    if (UseBindump(declaration.id.c_str(), path))
    {
        font.SetProperties(GetCachedProperties(path));
        return true;
    }

    CGamePack& pack = CGamePack::Instance();
    uint32_t size = 0;
    const void* text = pack.LoadFile(path, &size);
    if (!text)
    {
        CLog::Instance().Print("font", LogError, "Cannot find '%s' font's properties file '%s'",
                               declaration.id.c_str(), path.c_str());
        return false;
    }
    FontBlock block = graphics::BuildFontProperties(static_cast<const char*>(text), size, texture,
                                                    declaration.id.c_str(), path.c_str());
    pack.FreeFile(text);
    // BuildFontProperties has already logged why; nothing is cached, so a later load of this file
    // tries again.
    if (!block.storage) return false;

    CachedProperties& cached = m_Properties[path];
    cached.builtFromXml = true;
    cached.owned = std::move(block);
    cached.block = cached.owned.Get();
    font.SetProperties(cached.block);
    return true;
}

bool CFontManager::ReloadFont(const FontDeclaration& declaration, CFont& font)
{
    // The load's result is dropped, so a failed reload still reports success.
    LoadFont(declaration, font);
    return true;
}

bool CFontManager::WriteBindumps(std::vector<std::string>* unwritten) const
{
    bool ok = true;
    for (const auto& [path, cached] : m_Properties)
    {
        // Blocks read from a bindump already exist on disk and are not written back.
        if (!cached.builtFromXml) continue;
        const std::string name = BindumpPath(path);
        if (!IsSafeRelativePath(name))
        {
            CLog::Instance().Print("font", LogError, "Font cache path '%s' is not a safe relative path",
                                   name.c_str());
            if (unwritten) unwritten->push_back(name);
            ok = false;
            continue;
        }
        // Writes the block's bytes, using the size stored in its own header.
        if (!WriteFileAtomic(Utf8ToWide(name), cached.block, cached.block->size))
        {
            CLog::Instance().Print("font", LogError, "Cannot write font cache '%s'", name.c_str());
            if (unwritten) unwritten->push_back(name);
            ok = false;
        }
    }
    return ok;
}

} // namespace core
} // namespace ko
