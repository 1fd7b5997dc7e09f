// The fonts declared in "properties/fonts.xml", served by id. Each font's properties block comes from
// its XML properties file or, when present and sound, from the ".bindump" copy beside it; fonts naming
// the same file share one block, which lives as long as the manager.
#pragma once

#include "core/resources/FontDeclaration.h"
#include "graphics/text/Font.h"
#include "graphics/text/FontBuilder.h"
#include "graphics/text/ResourceManager.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ko
{
namespace core
{

class CFontManager : public CResourceManager<graphics::CFont, FontDeclaration>
{
public:
    static CFontManager& Instance();
    // Tests only: forgets every font and block, so the next Instance() starts empty.
    static void ResetForTests();
    // Tests only: caches a block as if it had been built from the properties file at path.
    void AddBuiltPropertiesForTests(const std::string& path, graphics::FontBlock block);

    bool LoadItem(const FontDeclaration& declaration, graphics::CFont& font) override
    {
        return LoadFont(declaration, font);
    }
    bool ReloadItem(const FontDeclaration& declaration, graphics::CFont& font) override
    {
        return ReloadFont(declaration, font);
    }
    bool LoadFont(const FontDeclaration& declaration, graphics::CFont& font);
    // Loads again; true whatever the result.
    bool ReloadFont(const FontDeclaration& declaration, graphics::CFont& font);

    // Writes every block built from XML to its properties file's path plus ".bindump", atomically.
    // False when a path is not a safe relative path or a file could not be written (the others are
    // still written, and an old file stays whole). The paths not written are added to unwritten.
    bool WriteBindumps(std::vector<std::string>* unwritten = nullptr) const;

    // The cached block of a properties file, or null; whether it was built from XML.
    const graphics::FontProperties* GetCachedProperties(const std::string& path,
                                                        bool* builtFromXml = nullptr) const;

    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

private:
    CFontManager() = default;
    ~CFontManager() override;

    struct CachedProperties
    {
        bool builtFromXml = false;
        const graphics::FontProperties* block = nullptr;
        graphics::FontBlock owned;     // a block built from XML, or an aligned copy of a ".bindump"
        const void* mapping = nullptr; // the game pack's bytes of a ".bindump" used in place
    };
    // The ".bindump" beside the properties file when it is present, not localized and sound.
    bool UseBindump(const char* fontId, const std::string& path);

    std::map<std::string, CachedProperties> m_Properties;
};

} // namespace core
} // namespace ko
