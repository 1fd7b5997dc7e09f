#include "game/StartChecks.h"

#include "core/files/GamePack.h"
#include "core/log/Log.h"
#include "core/resources/ResourceDeclarations.h"
#include "core/settings/Settings.h"
#include "graphics/images/Surface.h"
#include "graphics/images/Texture.h"
#include "graphics/resources/TextureManager.h"
#include "graphics/text/FontManager.h"
#include "lua/host/Lua.h"
#include "lua/host/ScriptSource.h"
#include "quest/image/QuestData.h"

#include <functional>
#include <set>
#include <sys/stat.h>

namespace game
{

using namespace ko::core;

// A game of loose files needs no pack: a missing one is named only when a file the start needs is missing.
// A pack with data that is refused is reported as it opens.
void ReportMissingPack()
{
    if (CGamePack::Instance().HasPack()) return;
    struct stat st;
    const bool present = stat("game.pack", &st) == 0;
    if (present && st.st_size != 0) return;
    if (!CGamePack::Instance().IsFileExist("game.xml"))
        CLog::Instance().Print(
            "app", LogError,
            "game.pack is %s and the game's folder has no game.xml: the game's files are not found",
            present ? "empty" : "missing");
    else if (present)
        CLog::Instance().Print("app", LogError, "game.pack is empty: only the game's loose files are read");
}

std::string DescribeMissing(const char* file)
{
    struct stat st;
    if (CGamePack::Instance().HasPack()) return std::string(file) + " is missing from game.pack";
    if (stat("game.pack", &st) != 0) return std::string(file) + " is missing, and there is no game.pack";
    return std::string(file) + " is missing, and game.pack cannot be read";
}

namespace
{
const char kTemplatesFile[] = "properties/guitemplates.xml";
const char kWindowsFile[] = "properties/gui.xml";

// Whether an element, or one inside it, names a template ("window_template", "button_template", ...).
bool NamesATemplate(const CSettingsGroup& group)
{
    for (unsigned i = 0; i < group.EnumAttributes(); ++i)
    {
        const std::string name = group.GetAttribute(i).c_str();
        if (name.size() > 9 && name.compare(name.size() - 9, 9, "_template") == 0 &&
            !group.GetValue(group.GetAttribute(i)).empty())
            return true;
    }
    for (const auto& child : group.GetChildren())
        if (NamesATemplate(*child)) return true;
    return false;
}
// Whether a font has a glyph of its own: space and line feed are given to every font.
bool HasGlyphs(const ko::graphics::CFont& font)
{
    const ko::graphics::FontProperties* block = font.GetProperties();
    for (uint32_t g = 0; block && g < block->glyphCount; ++g)
        if (block->Glyphs()[g].code != ' ' && block->Glyphs()[g].code != '\n') return true;
    return false;
}
} // namespace

std::string LoadStartSettings(CSettings& settings, std::vector<std::string>& missing)
{
    CLog& log = CLog::Instance();
    const struct
    {
        const char* file;
        bool windows;
    } settingsFiles[] = {{"properties/constants.xml", false},
                         {"properties/effects.xml", false},
                         {kTemplatesFile, true},
                         {kWindowsFile, true}};
    for (const auto& [file, windows] : settingsFiles)
    {
        log.Print("app", LogTrace, "CApp::Init(): GetSettings().LoadXml(L\"%s\");", file);
        // Used only whole: a part would lose windows, templates, effects or a new player's options
        // without a word.
        const bool loaded = settings.LoadWholeXml(file);
        log.Print("app", LogTrace, "CApp::Init(): done");
        if (loaded) continue;
        if (CGamePack::Instance().IsFileExist(file))
            return std::string(file) + " cannot be read whole: it is empty, cut short or damaged";
        if (windows) missing.push_back(DescribeMissing(file));
    }
    // The windows are made of their templates: without them they would open without a look or a text.
    if (!CGamePack::Instance().IsFileExist(kTemplatesFile))
    {
        bool windowsNameTemplates = false;
        for (const auto& child : settings.GetChildren())
            windowsNameTemplates =
                windowsNameTemplates || (CSettings::FileOf(*child) == kWindowsFile && NamesATemplate(*child));
        if (windowsNameTemplates)
            return DescribeMissing(kTemplatesFile) + ": the windows of " + kWindowsFile +
                   " name its templates";
    }
    return std::string();
}

std::string CheckFonts(const CSettings& settings, const CResourceDeclarations& fonts)
{
    const char* file = "properties/fonts.xml";
    const bool present = CGamePack::Instance().IsFileExist(file);
    size_t declared = 0;
    std::string problem;
    std::set<std::string> decoded; // the pictures checked, each once
    std::function<void(const CResourceDeclarations&)> check = [&](const CResourceDeclarations& node)
    {
        for (const CResourceDeclarations& group : node.GetGroups()) check(group);
        for (const FontDeclaration& font : node.GetDeclarations())
        {
            ++declared;
            if (!problem.empty()) continue;
            const ko::graphics::CTexture* image = CTextureManager::Instance().GetItem(font.image.c_str());
            const std::string picture = image && image->GetSurface() ? image->GetSurface()->GetPath() : "";
            if (const ko::graphics::CFont* made = CFontManager::Instance().GetItem(font.id.c_str()))
            {
                // A description that declares no character (damaged, or some other document) draws nothing.
                if (!HasGlyphs(*made))
                    problem = "the font \"" + std::string(font.id.c_str()) + "\" of " + file +
                              " has no character: " +
                              (font.file.empty() ? "its properties are" : font.file + " is") +
                              " empty or damaged";
                // Pictures load when first drawn: one that cannot be decoded would leave the texts blank.
                else if (!picture.empty() && decoded.insert(picture).second &&
                         !CTextureManager::CanDecodePicture(picture.c_str()))
                    problem = "the image " + picture + " of the font \"" + font.id.c_str() + "\" of " + file +
                              " cannot be decoded: it is cut short or damaged";
                continue;
            }
            // Named with every file it is made from: its properties, its image and the image's picture.
            problem =
                "the font \"" + std::string(font.id.c_str()) + "\" of " + file + " cannot be made from " +
                (font.file.empty() ? "its properties" : font.file) + " and its image \"" +
                font.image.c_str() + "\"" +
                (picture.empty() ? " (not declared in properties/resources.xml)" : " (" + picture + ")") +
                ": one of them is missing, empty or damaged";
        }
    };
    check(fonts);
    if (present && declared == 0) return std::string(file) + " declares no font: it is empty or damaged";
    if (!problem.empty()) return problem;
    // The fonts the windows and their templates ask for, each said as a fault of the file that asks.
    const CSettingsGroup* asking = nullptr;
    std::function<void(const CSettingsGroup&)> walk = [&](const CSettingsGroup& group)
    {
        const std::string& font = group.GetValue(ko::StringA88("font"));
        if (!asking && !font.empty() && !CFontManager::Instance().GetItem(font.c_str())) asking = &group;
        for (const auto& child : group.GetChildren())
            if (!asking) walk(*child);
    };
    walk(settings);
    if (!asking) return std::string();
    const std::string asker = CSettings::FileOf(*asking);
    const std::string& id = asking->GetValue(ko::StringA88("id"));
    return "the " + std::string(asking->GetId().c_str()) + (id.empty() ? "" : " \"" + id + "\"") + " of " +
           (asker.empty() ? std::string("the windows") : asker) + " asks for the font \"" +
           asking->GetValue(ko::StringA88("font")) + "\", which " +
           (present ? std::string(file) + " does not declare" : "is not declared: " + DescribeMissing(file));
}

std::string CheckQuest()
{
    const char* xml = "properties/quest.xml";
    const char* image = "properties/quest.bindump";
    const CGamePack& pack = CGamePack::Instance();
    if (!pack.IsFileExist(xml) && !pack.IsFileExist(image))
        return DescribeMissing(xml) + ", nor is there " + image +
               ": the levels have no quest to be made from";
    const qe::CQuestData& quest = qe::CQuestData::Instance();
    if (!quest.GetData()) return quest.GetLoadProblem();
    if (!quest.HasLevels())
        return std::string(quest.IsOwned() ? xml : image) + " holds no level: it is empty or damaged";
    return std::string();
}

std::string CheckScript(ko::lua::CLua& lua, const char* path)
{
    std::string bytes;
    if (!ko::lua::LoadScriptFile(path, bytes))
        return CGamePack::Instance().IsFileExist(path) ? std::string(path) + " is empty or cannot be read"
                                                       : DescribeMissing(path);
    // Compiled only: the level's own state runs it when a level starts.
    return lua.Compile(bytes, path);
}

} // namespace game
