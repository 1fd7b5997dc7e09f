// The demo played by the game's own replay player from readable lists (tests/fixtures/game/*.txt): the
// points of their targets found in the demo's files, the list written as a replay file, and the game run
// on the manual clock with the test's checks at the times the list names.
#pragma once

#include "DemoFixture.h"

#include "core/app/FrameLimiter.h"
#include "core/replay/Playback.h"
#include "core/settings/Settings.h"
#include "core/time/TimeManager.h"
#include "gui/KeyCodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ko::test
{

// Where a replay's targets lie on the 1024 x 768 screen, read from the demo's "gui.xml" (with the sizes
// its templates' pictures give) and "quest.xml".
class DemoLayout
{
public:
    explicit DemoLayout(const std::filesystem::path& demo) : m_Demo(demo)
    {
        for (auto [settings, file] :
             {std::pair{&m_Gui, "gui.xml"}, std::pair{&m_Templates, "guitemplates.xml"},
              std::pair{&m_Resources, "resources.xml"}, std::pair{&m_Quest, "quest.xml"}})
        {
            const std::filesystem::path path = demo / "properties" / file;
            EXPECT_TRUE(settings->LoadXmlDirect(Utf8ToWide(path.string()))) << path;
        }
    }

    // "window/widget[/widget...]": the widget's middle; "@F" after it: F of its width across, at its
    // middle height; "#N": the middle of an objects box's N-th cell. "level/scene/object": the object's
    // offset, a group's first picture's, an area's middle, in the game window's scene widget.
    misc::FloatVector Point(const std::string& target) const
    {
        std::string path = target, suffix;
        const size_t mark = target.find_first_of("@#");
        if (mark != std::string::npos)
        {
            path = target.substr(0, mark);
            suffix = target.substr(mark);
        }
        std::vector<std::string> parts;
        std::stringstream split(path);
        for (std::string part; std::getline(split, part, '/');) parts.push_back(part);
        if (parts.size() == 3 && Find(m_Quest, "level", parts[0]))
            return QuestPoint(parts[0], parts[1], parts[2]) + GuiRect({"game", "scene"}, target).first;
        const auto [corner, size] = GuiRect(parts, target);
        if (suffix.size() > 1 && suffix[0] == '@')
            return corner + misc::FloatVector(size.x * std::strtof(suffix.c_str() + 1, nullptr), size.y / 2);
        if (suffix.size() > 1 && suffix[0] == '#')
        {
            const core::CSettingsGroup* box = GuiNode(parts);
            const int cells = box ? box->GetInt(StringA88("visible_cells_count")) : 0;
            const float cell = cells > 0 ? size.x / cells : size.x;
            return corner + misc::FloatVector(cell * (std::atoi(suffix.c_str() + 1) - 0.5f), size.y / 2);
        }
        return corner + misc::FloatVector(size.x / 2, size.y / 2);
    }

private:
    static const core::CSettingsGroup* Find(const core::CSettingsGroup& in, const char* element,
                                            const std::string& id)
    {
        return in.GetChildByAttributeRef(StringA88(element), StringA88("id"), id, true);
    }

    misc::FloatVector QuestPoint(const std::string& level, const std::string& scene,
                                 const std::string& id) const
    {
        const core::CSettingsGroup* sceneNode = Find(*Find(m_Quest, "level", level), "scene", scene);
        const core::CSettingsGroup* node = sceneNode ? FindAny(*sceneNode, id) : nullptr;
        if (!node)
        {
            ADD_FAILURE() << "no object " << level << "/" << scene << "/" << id << " in quest.xml";
            return {};
        }
        if (node->GetId() == StringA88("area"))
        {
            misc::FloatVector sum;
            int count = 0;
            for (const auto& point : node->GetChildren())
            {
                sum = sum + point->GetPoint(StringA88("offset"));
                ++count;
            }
            return count ? misc::FloatVector(sum.x / count, sum.y / count) : sum;
        }
        if (node->GetId() == StringA88("group"))
            node = node->GetChildByAttributeRef(StringA88("object"), StringA88("type"), "image", true);
        return node ? node->GetPoint(StringA88("offset")) : misc::FloatVector();
    }

    static const core::CSettingsGroup* FindAny(const core::CSettingsGroup& scene, const std::string& id)
    {
        for (const char* element : {"object", "group", "area"})
            if (const core::CSettingsGroup* node = Find(scene, element, id)) return node;
        return nullptr;
    }

    // The widget's element, found window first and then widget by widget, and its top left corner on
    // the screen: its own "x" and "y" and every parent's.
    const core::CSettingsGroup* GuiNode(const std::vector<std::string>& parts,
                                        misc::FloatVector* corner = nullptr) const
    {
        const core::CSettingsGroup* node = parts.size() < 2 ? nullptr : Find(m_Gui, "window", parts[0]);
        misc::FloatVector at;
        for (size_t i = 1; node; ++i)
        {
            at = at + misc::FloatVector(node->GetFloat(StringA88("x")), node->GetFloat(StringA88("y")));
            if (i == parts.size()) break;
            node = FindWidget(*node, parts[i]);
        }
        if (corner) *corner = at;
        return node;
    }

    std::pair<misc::FloatVector, misc::FloatVector> GuiRect(const std::vector<std::string>& parts,
                                                            const std::string& target) const
    {
        misc::FloatVector corner;
        const core::CSettingsGroup* node = GuiNode(parts, &corner);
        if (!node)
        {
            ADD_FAILURE() << "no widget " << target << " in gui.xml";
            return {};
        }
        return {corner, Size(*node)};
    }

    // A widget of that id inside the element, not inside another widget with an id of its own.
    static const core::CSettingsGroup* FindWidget(const core::CSettingsGroup& in, const std::string& id)
    {
        for (const auto& child : in.GetChildren())
        {
            if (child->GetValue(StringA88("id")) == id) return child.get();
            if (!child->IsValue(StringA88("id")))
                if (const core::CSettingsGroup* found = FindWidget(*child, id)) return found;
        }
        return nullptr;
    }

    // Its width and height, else its template's picture's: a button's strip holds four states side by side.
    misc::FloatVector Size(const core::CSettingsGroup& widget) const
    {
        if (widget.IsValue(StringA88("width")) && widget.IsValue(StringA88("height")))
            return {widget.GetFloat(StringA88("width")), widget.GetFloat(StringA88("height"))};
        const std::string kind = widget.GetId().c_str();
        const std::string base = kind.substr(0, kind.find("_widget"));
        const core::CSettingsGroup* templ = Find(m_Templates, (base + "_template").c_str(),
                                                 widget.GetValue(StringA88((base + "_template").c_str())));
        const char* imageKey = base == "checkbox" ? "box_image" : "image";
        const core::CSettingsGroup* image =
            templ ? Find(m_Resources, "image", templ->GetValue(StringA88(imageKey))) : nullptr;
        if (!image)
        {
            ADD_FAILURE() << "no size for a " << kind << " in gui.xml";
            return {};
        }
        const std::string png = ReadWholeFile((m_Demo / image->GetValue(StringA88("path"))).string());
        if (png.size() < 24)
        {
            ADD_FAILURE() << "cannot read " << image->GetValue(StringA88("path"));
            return {};
        }
        auto big32 = [&](size_t at)
        {
            return float(uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                         uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3])));
        };
        return {big32(16) / (base == "button" ? 4 : 1), big32(20)};
    }

    std::filesystem::path m_Demo;
    core::CSettings m_Gui, m_Templates, m_Resources, m_Quest;
};

// A replay list read: the events of its clicks, keys and text, and its named checks with their times.
struct DemoReplayList
{
    std::vector<replay::EventRecord> events;
    std::vector<std::pair<int32_t, std::string>> checks;
    int32_t last = 0; // the time of the last line
};

// Reads a list of tests/fixtures/game. Each line: a time in ms from the scripts' "Run" (or "+N", N after
// the line before), then "click TARGET [DX DY]" (a move onto the point, a press and a release 40 ms
// apart), "move TARGET [DX DY]", "text CHARACTERS" (20 ms apart), "key NAME" (pressed and released) or "check
// NAME". Lines starting with "#" are comments.
inline DemoReplayList ReadDemoReplayList(const std::string& name, const DemoLayout& layout)
{
    static const std::map<std::string, int> keys{{"BACK", gui::KO_BACK},     {"RETURN", gui::KO_RETURN},
                                                 {"ESC", gui::KO_ESC},       {"TAB", gui::KO_TAB},
                                                 {"LEFT", gui::KO_LEFT},     {"RIGHT", gui::KO_RIGHT},
                                                 {"DELETE", gui::KO_DELETE}, {"SPACE", gui::KO_SPACE}};
    DemoReplayList list;
    const std::filesystem::path file = FixturesFolder() / "game" / name;
    std::ifstream in(file);
    EXPECT_TRUE(in) << file;
    int32_t time = 0;
    int number = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++number;
        std::istringstream words(line);
        std::string when, verb;
        if (!(words >> when) || when[0] == '#') continue;
        words >> verb;
        const int32_t at = std::atoi(when.c_str() + (when[0] == '+'));
        time = when[0] == '+' ? time + at : at;
        list.last = time;
        auto add = [&](int32_t t, uint8_t kind, uint16_t value, uint32_t extra)
        {
            EXPECT_TRUE(list.events.empty() || list.events.back().time < t)
                << name << ":" << number << ": events out of order";
            list.events.push_back(replay::EventRecord{t, kind, 0, value, extra});
        };
        std::string argument;
        if ((verb == "click" || verb == "move") && words >> argument)
        {
            misc::FloatVector at = layout.Point(argument);
            float dx = 0, dy = 0;
            if (words >> dx >> dy) at = at + misc::FloatVector(dx, dy);
            for (auto [offset, kind] :
                 {std::pair{0, replay::EventMouseMove}, std::pair{40, replay::EventMouseDown},
                  std::pair{80, replay::EventMouseUp}})
            {
                if (verb == "move" && kind != replay::EventMouseMove) break;
                const replay::EventRecord mouse = MouseEvent(time + offset, kind, at);
                add(mouse.time, mouse.kind, 0, mouse.extra);
            }
        }
        else if (verb == "text" && std::getline(words >> std::ws, argument))
        {
            const std::u16string text = Utf8ToWide(argument);
            for (size_t i = 0; i < text.size(); ++i)
                add(time + int32_t(i) * 20, replay::EventChar, text[i], 1);
        }
        else if (verb == "key" && words >> argument && keys.count(argument))
        {
            add(time, replay::EventKeyDown, uint16_t(keys.at(argument)), 1);
            add(time + 20, replay::EventKeyUp, uint16_t(keys.at(argument)), 1);
        }
        else if (verb == "check" && words >> argument)
        {
            list.checks.emplace_back(time, argument);
        }
        else
        {
            ADD_FAILURE() << name << ":" << number << ": cannot read \"" << line << "\"";
        }
    }
    return list;
}

// A check the list names, run at its time with the frame drawn then.
using DemoCheck = std::function<void(const std::vector<uint32_t>& frame)>;

// Plays the list's events through a new game::CApp in the current folder, as the command line "playback
// FILE" asks (the demo runs with debug 2): the loading window, then frames of 20 ms on the manual clock,
// each frame drawn only where a check looks at it. Returns whether the game quit before the cap: the
// list's last time and then some seconds.
inline bool PlayDemoReplay(const std::string& file, const DemoReplayList& list, ManualClock& clock,
                           platform::CHeadlessShellPlatform*& platform,
                           const std::map<std::string, DemoCheck>& checks)
{
    for (const auto& check : list.checks)
        EXPECT_TRUE(checks.count(check.second)) << file << ": no check " << check.second;
    {
        const std::vector<uint8_t> bytes = replay::EncodeReplay(list.events);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The test's own output stays in view: folders in the way keep the streams from being redirected.
    std::filesystem::create_directory("vx4_stdout.txt");
    std::filesystem::create_directory("vx4_stderr.txt");
    ScopedPresentSink sink;
    game::CApp app;
    app.SetCommandLine({"game", "playback", file});
    EXPECT_TRUE(app.Init());
    EXPECT_EQ(app.GetState(), game::CApp::StatePlayback);
    EXPECT_NE(platform, nullptr);
    if (!platform || app.GetState() != game::CApp::StatePlayback)
    {
        app.DoShutdown();
        return false;
    }
    core::CFrameLimiter::Instance().SetFps(0);
    sink.Register();
    core::CStandaloneApplicationWindows* shell = core::CStandaloneApplicationWindows::Instance();
    replay::CPlayback& player = replay::CPlayback::Instance();
    const int loadingCap = 1000, cap = (list.last + 5000) / 20;
    int started = -1;
    int64_t start = core::CTimeManager::Instance().GetAppTime();
    // Its first frame may already end the loading and run "Run".
    OpenLoadingWindow(app);
    if (player.IsPlaying()) started = 0;
    size_t nextCheck = 0;
    for (int frame = 0; !shell->HasQuit() && (started < 0 ? frame < loadingCap : frame - started < cap);
         ++frame)
    {
        clock.Advance(20);
        platform::MSG msg;
        while (platform->PeekMessage(msg))
        {
            platform->TranslateMessage(msg);
            platform->DispatchMessage(msg);
        }
        // The player plays what lies before the application time the frame starts with.
        const int64_t now = core::CTimeManager::Instance().GetAppTime();
        const bool playing = player.IsPlaying();
        app.Tick();
        if (started < 0 && !playing && player.IsPlaying())
        {
            started = frame;
            start = now;
            EXPECT_EQ(player.GetEventCount(), list.events.size());
        }
        if (started < 0 || shell->HasQuit()) continue;
        bool drawn = false;
        for (; nextCheck < list.checks.size() && list.checks[nextCheck].first < now - start; ++nextCheck)
        {
            SCOPED_TRACE(file + ": check " + list.checks[nextCheck].second);
            if (!drawn) app.Render();
            drawn = true;
            const auto check = checks.find(list.checks[nextCheck].second);
            if (check != checks.end()) check->second(sink->GetFrame());
        }
    }
    EXPECT_GE(started, 0) << file << ": the replay never started";
    EXPECT_EQ(nextCheck, list.checks.size()) << file << ": checks left when the game ended";
    const bool quit = shell->HasQuit();
    app.DoShutdown();
    return quit;
}

// The same for a list of tests/fixtures/game, written as "<list>.replay".
inline bool PlayDemoReplayList(const std::string& name, const DemoLayout& layout, ManualClock& clock,
                               platform::CHeadlessShellPlatform*& platform,
                               const std::map<std::string, DemoCheck>& checks)
{
    return PlayDemoReplay(std::filesystem::path(name).stem().string() + ".replay",
                          ReadDemoReplayList(name, layout), clock, platform, checks);
}

} // namespace ko::test
