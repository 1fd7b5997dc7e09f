// The demo's own files damaged one at a time before a start: every start either ends at once with the
// file named (log, standard error and message box) or plays on to a usable menu; none waits without a word.
#include "DemoFixture.h"
#include "GameFixture.h"
#include "support/FileDamage.h"

#include "game/effects/EffectSettings.h"
#include "graphics/text/FontManager.h"
#include "gui/WidgetLoading.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/LabelWidget.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <unistd.h>

namespace ko::test
{
namespace
{
namespace fs = std::filesystem;

// Standard error into a file while it lives.
class StandardErrorCapture
{
public:
    explicit StandardErrorCapture(const std::string& path) : m_Path(path)
    {
        std::fflush(stderr);
        m_Saved = dup(STDERR_FILENO);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StandardErrorCapture() { Restore(); }
    std::string Text()
    {
        Restore();
        return ReadWholeFile(m_Path);
    }

private:
    void Restore()
    {
        if (m_Saved < 0) return;
        std::fflush(stderr);
        dup2(m_Saved, STDERR_FILENO);
        close(m_Saved);
        m_Saved = -1;
    }
    std::string m_Path;
    int m_Saved = -1;
};

// A button whose label is drawn whole, in a colour that shows: its font has a character for every letter
// of the text (a font cut short keeps only its first few signs) and is opaque (a colour read from a word is
// transparent).
bool Reads(gui::CWindow& window, const char* id)
{
    const auto* button = dynamic_cast<const gui::CButtonWidget*>(window.GetWidget(StringA88(id)).get());
    const gui::CLabelWidget* label = button ? button->GetLabel() : nullptr;
    const graphics::CFont* font = label ? label->GetFont() : nullptr;
    if (!font || !font->GetProperties() || label->GetText().empty() || font->GetColor().alpha != 255)
        return false;
    for (char16_t c : label->GetText())
        if (!font->FindGlyph(uint16_t(c))) return false;
    return true;
}

struct Outcome
{
    bool ended = false; // Init refused, or the loop was told to stop
    bool menu = false;  // the menu is the main window and its font exists
    int frames = 0;
    bool box = false; // the player was shown the box, although scripts' boxes are suppressed
};

struct InstallFile
{
    const char* path;
    bool optional; // logged and left out: the game always plays on
};

// What a start on a damaged file may do.
enum class Expect
{
    EndsOrPlaysOn, // either, as long as it ends with the file named or reaches a usable menu
    PlaysOn,       // the file is one the game can do without
    Ends,          // the game would be spoilt: the start ends, naming the file
};

class DemoDamagedInstallTest : public GameAppFixture, public ::testing::WithParamInterface<InstallFile>
{
protected:
    // The demo started on its damaged data: its loading window run until the game ends or the menu is up,
    // at most as long as the demo's longest loading takes.
    Outcome Start()
    {
        Outcome outcome;
        ScopedPresentSink sink;
        game::CApp app;
        auto boxShown = [this]
        {
            for (const std::string& call : platform->GetJournal())
                if (call.rfind("MessageBox(Error,The game cannot start: ", 0) == 0) return true;
            return false;
        };
        if (!app.Init())
        {
            outcome.ended = true;
            outcome.box = boxShown();
            app.DoShutdown();
            return outcome;
        }
        sink.Register();
        const boost::intrusive_ptr<game::CLoadWindow> loading = OpenLoadingWindow(app);
        auto quit = [] { return core::CStandaloneApplicationWindows::Instance()->HasQuit(); };
        for (; outcome.frames < 100 && !quit() && app.GetMainWindow().get() == loading.get();
             ++outcome.frames)
        {
            clock.Advance(400);
            app.Tick();
        }
        outcome.ended = quit();
        outcome.box = boxShown();
        auto* window = dynamic_cast<gui::CWindow*>(app.GetMainWindow().get());
        outcome.menu = !outcome.ended && window && std::string(window->GetId().c_str()) == "menu" &&
                       IsShown(*window, "play") && Reads(*window, "play");
        app.DoShutdown();
        return outcome;
    }

    // The game's folder emptied for the next case.
    void Clear()
    {
        Reset();
        for (const auto& entry : fs::directory_iterator(folder.Path())) fs::remove_all(entry.path());
    }

    // A start on the damaged file: it ends with the file named everywhere a player may look, or plays on.
    void ExpectEndsNamingOrPlaysOn(const std::string& file, const char* damage,
                                   Expect expect = Expect::EndsOrPlaysOn, const char* what = nullptr)
    {
        LogCapture log;
        StandardErrorCapture errors(folder / "stderr.txt");
        const Outcome outcome = Start();
        EXPECT_FALSE(expect == Expect::PlaysOn && outcome.ended) << "an optional file ended the game";
        EXPECT_FALSE(expect == Expect::Ends && !outcome.ended) << "the game plays on without the file whole";
        const std::string said = errors.Text();
        std::string lines;
        for (const std::string& line : log.Lines())
            if (line.find("[3]") != std::string::npos || line.find("[2]") != std::string::npos)
                lines += line + "\n";
        if (outcome.ended)
        {
            EXPECT_EQ(log.Count("[app][3]: The game cannot start: "), 1u) << lines;
            EXPECT_EQ(log.Count("caption: Error\nmessage: The game cannot start: "), 1u) << lines;
            EXPECT_TRUE(outcome.box) << lines;
            std::string failure;
            for (const std::string& line : log.Lines())
                if (line.rfind("[app][3]: The game cannot start: ", 0) == 0) failure = line;
            EXPECT_NE(failure.find(fs::path(file).filename().string()), std::string::npos)
                << "the file is not named:\n"
                << lines;
            EXPECT_NE(said.find(failure.substr(failure.find(": ") + 2)), std::string::npos) << said;
            if (what)
            {
                EXPECT_NE(failure.find(what), std::string::npos) << failure;
            }
        }
        else
        {
            EXPECT_TRUE(outcome.menu) << "waits without a word after " << outcome.frames << " frames:\n"
                                      << lines;
        }
        std::printf("%-32s %-13s %s after %d frames\n", file.c_str(), damage,
                    outcome.ended  ? "ends"
                    : outcome.menu ? "plays on"
                                   : "WAITS",
                    outcome.frames);
    }
};

const FileDamage kDamages[] = {FileDamage::Deleted,     FileDamage::Emptied,    FileDamage::Halved,
                               FileDamage::BitsFlipped, FileDamage::NestedDeep, FileDamage::LinkedAway};

TEST_P(DemoDamagedInstallTest, EndsNamingTheFileOrPlaysOn)
{
    const std::string file = GetParam().path;
    for (FileDamage damage : kDamages)
    {
        SCOPED_TRACE(file + " " + DamageName(damage));
        Clear();
        CopyDemo(folder.Path(), "0");
        Damage(folder / file, damage);
        ExpectEndsNamingOrPlaysOn(file, DamageName(damage),
                                  GetParam().optional ? Expect::PlaysOn : Expect::EndsOrPlaysOn);
    }
}

// The demo shipped in a pack made by the pack builder after the game's dumps run, alone or with its
// "game.xml" loose beside it: a damaged pack is named whatever stands beside it.
class DemoDamagedPackTest : public DemoDamagedInstallTest
{
};

TEST_F(DemoDamagedPackTest, ADamagedPackIsNamedWhateverStandsBesideIt)
{
    const fs::path stage = fs::path(folder.Path()) / "stage";
    CopyDemo(stage.string(), "0");
    {
        ScopedCurrentDir inStage(stage.string());
        game::RunApplication({"game", "--create-dumps"});
    }
    Reset();
    const std::string pack = (fs::path(folder.Path()) / "stage.pack").string();
    const std::string command =
        std::string(KO_TOOLS_FOLDER) + "/packbuilder '" + stage.string() + "' '" + pack + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = ReadWholeFile(pack), gameXml = ReadWholeFile((stage / "game.xml").string());
    fs::remove_all(stage);
    fs::remove(pack);
    for (bool looseGameXml : {false, true})
        for (FileDamage damage : kDamages)
        {
            SCOPED_TRACE(std::string(looseGameXml ? "game.xml beside, " : "") + DamageName(damage));
            Clear();
            folder.Write("game.pack", bytes);
            if (looseGameXml) folder.Write("game.xml", gameXml);
            Damage(folder / "game.pack", damage);
            ExpectEndsNamingOrPlaysOn("game.pack", DamageName(damage));
        }
}

// One damage that would spoil the game: the start ends, naming the file.
struct SpoilingDamage
{
    const char* path;
    const char* damage; // what it is, for the trace
    std::function<void(const fs::path&)> apply;
    const char* said = nullptr; // in the line that ends the start, when given
};

// The file's one occurrence of text replaced by edited.
std::function<void(const fs::path&)> Edit(std::string text, std::string edited)
{
    return [=](const fs::path& file)
    {
        std::string bytes = ReadWholeFile(file.string());
        const size_t at = bytes.find(text);
        ASSERT_NE(at, std::string::npos) << text;
        ASSERT_EQ(bytes.find(text, at + 1), std::string::npos) << text;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.replace(at, text.size(), edited);
    };
}

// The file cut just after the first end of an element (end) that follows its one occurrence of start:
// between two elements, so every element before the cut reads whole.
std::function<void(const fs::path&)> CutAfter(std::string start, std::string end)
{
    return [=](const fs::path& file)
    {
        const std::string bytes = ReadWholeFile(file.string());
        const size_t at = bytes.find(start);
        ASSERT_NE(at, std::string::npos) << start;
        ASSERT_EQ(bytes.find(start, at + 1), std::string::npos) << start;
        const size_t cut = bytes.find(end, at);
        ASSERT_NE(cut, std::string::npos) << end;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, cut + end.size());
    };
}

const SpoilingDamage kSpoilingDamages[] = {
    // The settings files cut between two elements: what is left reads, and would lose a window, a
    // template, an effect or a new player's options without a word.
    {"properties/gui.xml", "cut after the notice", CutAfter("<window id=\"notice\"", "</window>")},
    {"properties/gui.xml", "cut after the menu", CutAfter("<window id=\"menu\"", "</window>")},
    {"properties/guitemplates.xml", "cut after \"wooden\"", CutAfter("<button_template id=\"wooden\"", "/>")},
    {"properties/constants.xml", "cut after the colours", CutAfter("<colors", "/>")},
    {"properties/constants.xml", "cut in the options", CutAfter("id=\"music_volume\"", "/>")},
    {"properties/effects.xml", "cut after the opening", CutAfter("id=\"show_window_effect\"", "/>")},
    // A window the scripts open that the data lacks: said where it is opened, with the file.
    {"properties/gui.xml", "the players' window renamed",
     Edit("<window id=\"profiles\"", "<window id=\"profils\""),
     ": properties/gui.xml has no window \"profiles\""},
    // A reference that names what no file of the game declares: a fault of the file that holds it.
    {"properties/guitemplates.xml", "dangling",
     Edit("<label_template id=\"caption\" font=\"default\"",
          "<label_template id=\"caption\" font=\"no_such_font\"")},
    // One byte of the font's description (offset 4172, the ">" closing the apostrophe's character): the
    // reader stops there, the font keeps the signs before it and no letter.
    {"fonts/default.xml", "a byte changed", Edit("Code=\"'\"/>", "Code=\"'\"/6")},
    // No quest and no quest image: the first level would have nothing to start.
    {"properties/quest.xml", "deleted", [](const fs::path& file) { Damage(file, FileDamage::Deleted); }},
};

class DemoSpoilingDamageTest : public DemoDamagedInstallTest
{
};

TEST_F(DemoSpoilingDamageTest, EndsNamingTheFile)
{
    for (const SpoilingDamage& damage : kSpoilingDamages)
    {
        SCOPED_TRACE(std::string(damage.path) + " " + damage.damage);
        Clear();
        CopyDemo(folder.Path(), "0");
        ASSERT_NO_FATAL_FAILURE(damage.apply(folder / damage.path));
        ExpectEndsNamingOrPlaysOn(damage.path, damage.damage, Expect::Ends, damage.said);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DemoDamagedInstallTest,
    ::testing::Values(InstallFile{"properties/gui.xml", false},
                      InstallFile{"properties/guitemplates.xml", false},
                      InstallFile{"properties/fonts.xml", false}, InstallFile{"fonts/default.xml", false},
                      InstallFile{"fonts/default.png", false}, InstallFile{"properties/resources.xml", false},
                      InstallFile{"game.xml", false}, InstallFile{"gfx/button.png", false},
                      InstallFile{"scripts/main.lua", false}, InstallFile{"scripts/screens.lua", false},
                      InstallFile{"scripts/game_engine/quest.lua", false},
                      InstallFile{"properties/quest.xml", false}, InstallFile{"properties/sounds.xml", true},
                      InstallFile{"properties/clips.xml", true},
                      InstallFile{"properties/particle.xml", true}),
    [](const ::testing::TestParamInfo<InstallFile>& info)
    {
        std::string name;
        for (const char* c = info.param.path; *c; ++c)
            if (std::isalnum(uint8_t(*c))) name += *c;
        return name;
    });

// One value of the demo's data changed before a start: a reference that names nothing, or a count, time,
// size or scale past what the engine honours. The game plays on to its menu, every window is usable once
// the longest effect the data may ask for has run, and the damage is said in exactly one line, which
// names its file.
struct ValueDamage
{
    const char* file;
    const char* from; // every occurrence in the file
    const char* to;
    const char* said;    // the one line's text
    const char* mention; // no other warning or error line holds this
};

class DemoDamagedValueTest : public GameAppFixture, public ::testing::WithParamInterface<ValueDamage>
{
};

TEST_P(DemoDamagedValueTest, PlaysOnSayingItOnceWithItsFile)
{
    const ValueDamage& damage = GetParam();
    CopyDemo(folder.Path(), "0");
    std::string text = ReadWholeFile((fs::path(folder.Path()) / damage.file).string());
    ASSERT_NE(text.find(damage.from), std::string::npos) << damage.from;
    for (size_t at = text.find(damage.from); at != std::string::npos;
         at = text.find(damage.from, at + std::strlen(damage.to)))
        text.replace(at, std::strlen(damage.from), damage.to);
    folder.Write(damage.file, text);
    gui::ResetGuiWarningsForTests();

    LogCapture log;
    ScopedPresentSink sink;
    game::CApp app;
    ASSERT_TRUE(app.Init());
    sink.Register();
    const boost::intrusive_ptr<gui::CWindow> menu = OpenMenuWindow(app, clock);
    ASSERT_TRUE(menu && std::string(menu->GetId().c_str()) == "menu");
    // The profiles dialog opens over the menu at a first run, with the game's opening effect.
    gui::CWindow* dialog = ChildDialog(*menu);
    ASSERT_NE(dialog, nullptr);
    clock.Advance(int(game::kMaxEffectTime));
    app.Tick();
    app.Tick();
    EXPECT_FALSE(dialog->GetFlags() & gui::CBaseWidget::FlagDisabled);
    EXPECT_FALSE(menu->GetFlags() & gui::CBaseWidget::FlagDisabled);
    // The dialog is left at its own size, so it shows, and the menu's texts read.
    EXPECT_FLOAT_EQ(dialog->GetRotation().m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(dialog->GetRotation().m[1][1], 1.0f);
    EXPECT_TRUE(Reads(*menu, "levels"));

    std::string lines;
    size_t said = 0, mentions = 0;
    for (const std::string& line : log.Lines())
    {
        if (line.find("[3]") == std::string::npos && line.find("[2]") == std::string::npos) continue;
        lines += line + "\n";
        said += line.find(damage.said) != std::string::npos;
        mentions += line.find(damage.mention) != std::string::npos;
    }
    EXPECT_EQ(said, 1u) << lines;
    EXPECT_EQ(mentions, 1u) << lines;
    app.DoShutdown();
}

INSTANTIATE_TEST_SUITE_P(
    Values, DemoDamagedValueTest,
    ::testing::Values(
        // References that name nothing, with the file of the element that names them.
        ValueDamage{"properties/gui.xml", "id=\"play\" button_template=\"wooden\"",
                    "id=\"play\" button_template=\"no_such_button\"",
                    "properties/gui.xml: button_template \"no_such_button\" names no template",
                    "no_such_button"},
        ValueDamage{"properties/guitemplates.xml", "image=\"demo_button\"", "image=\"no_such_image\"",
                    "properties/guitemplates.xml: image \"no_such_image\" names no texture", "no_such_image"},
        ValueDamage{"properties/guitemplates.xml", "<label_template id=\"title\"",
                    "<label_template id=\"titles\"",
                    "properties/gui.xml: label_template \"title\" names no template of "
                    "properties/guitemplates.xml",
                    "\"title\""},
        ValueDamage{"properties/constants.xml", "loop_track=\"menu_loop\"", "loop_track=\"menu_lo0p\"",
                    "properties/constants.xml: music group menu: loop_track menu_lo0p is not declared",
                    "menu_lo0p"},
        ValueDamage{"properties/resources.xml", "gfx/button.png", "gfx/no_such_file.png",
                    "\"gfx/no_such_file.png\", a picture properties/resources.xml declares", "no_such_file"},
        // A font colour that is no colour: the font's own is used, so its texts show.
        ValueDamage{"properties/fonts.xml", "color=\"-1\"", "color=\"abc\"",
                    "properties/fonts.xml: font \"default\" color=\"abc\" is no colour", "abc"},
        // Times, scales and colours of the window effects.
        ValueDamage{"properties/effects.xml", "end_scale=\"1 1\"", "end_scale=\"-1 -1\"",
                    "properties/effects.xml: gui_effect \"show_window_effect\" end_scale=\"-1 -1\" is not "
                    "within 0..10; 1 is used",
                    "end_scale"},
        ValueDamage{
            "properties/effects.xml", "shadow_color=\"#96 0 0 0\"", "shadow_color=\"#t-alpha\"",
            "properties/effects.xml: gui_effect \"shadow_window_effect\" shadow_color=\"#t-alpha\" is "
            "not within 0..255; 0 is used",
            "t-alpha"},
        ValueDamage{"properties/effects.xml", "time=\"400\"", "time=\"4294967296\"",
                    "properties/effects.xml: gui_effect \"show_window_effect\" time=\"4294967296\" is not "
                    "within 0..10000; 10000 is used",
                    "4294967296"},
        ValueDamage{"properties/effects.xml", "time=\"400\"", "time=\"-1\"",
                    "properties/effects.xml: gui_effect \"show_window_effect\" time=\"-1\" is not within "
                    "0..10000; 0 is used",
                    "effects.xml"},
        ValueDamage{"properties/effects.xml", "end_scale=\"1 1\"", "end_scale=\"abc abc\"",
                    "properties/effects.xml: gui_effect \"show_window_effect\" end_scale=\"abc abc\" is not "
                    "within 0..10; 1 is used",
                    "abc abc"},
        ValueDamage{"properties/effects.xml", "begin_scale=\"0.5 0.5\"", "begin_scale=\"0.5\"",
                    "properties/effects.xml: gui_effect \"show_window_effect\" begin_scale=\"0.5\" is not "
                    "within 0..10; 1 is used",
                    "begin_scale"},
        ValueDamage{
            "properties/effects.xml", "begin_scale=\"0.5 0.5\"", "begin_scale=\"NaN NaN\"",
            "properties/effects.xml: gui_effect \"show_window_effect\" begin_scale=\"NaN NaN\" is not "
            "within 0..10; 1 is used",
            "effects.xml"},
        // Positions and sizes of the windows and widgets: beyond a screen position's reach, or negative.
        ValueDamage{"properties/gui.xml", "x=\"232\" y=\"134\"", "x=\"4294967296\" y=\"134\"",
                    "properties/gui.xml: window \"profiles\" x=\"4294967296\" is not within -32767..32767; "
                    "32767 is used",
                    "4294967296"},
        ValueDamage{"properties/gui.xml", "width=\"300\" height=\"48\"", "width=\"-1\" height=\"48\"",
                    "properties/gui.xml: edit_widget \"name\" width=\"-1\" is not within 0..32767; 0 is used",
                    "width=\"-1\""},
        ValueDamage{
            "properties/gui.xml", "width=\"480\" height=\"190\"", "width=\"480\" height=\"4294967296\"",
            "properties/gui.xml: list_widget \"players\" height=\"4294967296\" is not within 0..32767; "
            "32767 is used",
            "4294967296"},
        // Counts and sizes of the particle declarations.
        ValueDamage{
            "properties/particle.xml", "max_life_particles=\"80\"", "max_life_particles=\"4294967296\"",
            "properties/particle.xml: particle \"attic_dust\" max_life_particles=\"4294967296\" is not "
            "within 0..512; 512 is used",
            "4294967296"},
        ValueDamage{
            "properties/particle.xml", "emission=\"12\"", "emission=\"-1\"",
            "properties/particle.xml: particle \"attic_dust\" emission=\"-1\" is not within 0..512000; 0 "
            "is used",
            "particle.xml"},
        ValueDamage{"properties/particle.xml", "size=\"0.3 0.6", "size=\"NaN 0.6",
                    "properties/particle.xml: particle \"attic_dust\" size=\"NaN 0.6 0.2 0.3 0.15\" is not "
                    "within 0..1024; 0 is used",
                    "particle.xml"}),
    [](const ::testing::TestParamInfo<ValueDamage>& info)
    {
        std::string name;
        for (const char* c = info.param.to; *c; ++c)
            if (std::isalnum(uint8_t(*c))) name += *c;
        return name + std::to_string(info.index);
    });

// Every number of the quest's data at -1 (sizes, positions, flags, angles, colours): the game plays on to
// its menu and its first level, and each value the level cannot use as written is said once, with the file
// and its place, by the quest image's compiler and the XML's loaders alike: the sizes, held to 0, and the
// flags words, whose bits name no flag (hidden, removed and disabled among them).
class DemoDamagedQuestTest : public GameAppFixture
{
};

TEST_F(DemoDamagedQuestTest, EveryNumberAtMinusOneIsSaidOnceWithItsPlace)
{
    CopyDemo(folder.Path(), "0");
    const fs::path file = fs::path(folder.Path()) / "properties" / "quest.xml";
    const std::string text = ReadWholeFile(file.string());
    const size_t root = text.find("<Quest>");
    ASSERT_NE(root, std::string::npos);
    static const std::regex numbers(R"(="-?[0-9.]+( -?[0-9.]+)*")");
    std::string damaged = text.substr(0, root);
    std::string rest = text.substr(root);
    int values = 0;
    for (std::smatch m; std::regex_search(rest, m, numbers); rest = m.suffix())
    {
        damaged += m.prefix().str() + "=\"-1";
        for (char c : m.str()) damaged += c == ' ' ? " -1" : "";
        damaged += "\"";
        ++values;
    }
    damaged += rest;
    ASSERT_GT(values, 80);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;

    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
    // The Levels dialog counts each level's objects from the XML.
    player.Click(kMenuLevels);
    ASSERT_NE(ChildDialog(*menu), nullptr);
    player.Click(misc::FloatVector(212 + 330 + 80, 164 + 350 + 24)); // Back
    ASSERT_EQ(ChildDialog(*menu), nullptr);
    player.Click(kMenuPlay);
    player.Click(kIntroSkip);
    ASSERT_EQ(MainId(player), "game");

    const std::string size = "=\"-1 -1\" is not within 0..32767; 0 is used";
    for (const std::string& said :
         {"scene \"attic_room\" size" + size, "scene \"study_room\" size" + size,
          "object \"candle\" size" + size, "object \"closed\" size" + size,
          "object \"background\" size" + size,
          std::string("scene \"attic_room\" flags=\"-1\" sets bits that name no flag (the flags are 3)"),
          std::string("object \"ring\" object_flags=\"-1\" sets bits that name no flag (the flags are 63)"),
          std::string("group \"chest\" object_flags=\"-1\" sets bits that name no flag")})
        EXPECT_EQ(log.Count("properties/quest.xml: " + said), 1u) << said;
    // Each place once, whichever reader met it first.
    std::map<std::string, int> lines;
    for (const std::string& line : log.Lines())
        if (line.find("properties/quest.xml: ") != std::string::npos) ++lines[line];
    EXPECT_GE(lines.size(), 20u);
    for (const auto& [line, count] : lines) EXPECT_EQ(count, 1) << line;
    app.DoShutdown();
}

// A file of the game damaged so that it is used in part or not at all while the game plays on: the log
// file, where the player and the game's maker look, has a line that names the file.
// Where the damage shows.
enum class Reach
{
    Menu,
    Options, // the options dialog, opened from the menu
    Hint,    // the first level's hint
    Candle,  // the first level's candle, clicked
    Play,    // Play from a new profile, its intro skipped, whether the level starts or not
};

struct SaidDamage
{
    const char* path;
    const char* damage;
    std::function<void(const fs::path&)> apply;
    Reach reach;
    const char* said; // in the line, with the file's name
};

const SaidDamage kSaidDamages[] = {
    {"properties/particle.xml", "deleted", [](const fs::path& file) { Damage(file, FileDamage::Deleted); },
     Reach::Hint, "cannot load particle: hint_sparkle (there is no properties/particle.xml"},
    {"scripts/game_engine/cursor.lua", "deleted",
     [](const fs::path& file) { Damage(file, FileDamage::Deleted); }, Reach::Hint,
     "scripts/game_engine/cursor.lua is missing or cannot be run"},
    // References of the quest that name nothing: said with the quest's file where they are used.
    {"properties/quest.xml", "a texture renamed", Edit("image_id=\"obj_candle\"", "image_id=\"obj_candl3\""),
     Reach::Hint, "properties/quest.xml: object \"candle\" image_id \"obj_candl3\" names no texture"},
    {"properties/quest.xml", "a function renamed",
     Edit("hint=\"$160\" s1=\"quest.Find(self)\"", "hint=\"$160\" s1=\"quest.Findd(self)\""), Reach::Candle,
     "properties/quest.xml: object \"attic_room/candle\": "},
    {"properties/quest.xml", "a level renamed", Edit("<level id=\"attic\"", "<level id=\"attia\""),
     Reach::Play, "properties/quest.xml has no level \"attic\""},
    {"properties/strings.xml", "halved", [](const fs::path& file) { Damage(file, FileDamage::Halved); },
     Reach::Menu, "before the log opened: properties/strings.xml could not be read to its end"},
    {"properties/guitemplates.xml", "a huge check time",
     Edit("check_time=\"150\"", "check_time=\"4294967296\""), Reach::Options,
     "properties/guitemplates.xml: checkbox_template \"brass\" check_time=\"4294967296\""},
    {"game.xml", "made a folder",
     [](const fs::path& file)
     {
         fs::remove(file);
         fs::create_directories(file / "a");
     },
     Reach::Menu, "game.xml cannot be read whole"},
};

class DemoDamagedFileSaidTest : public GameAppFixture, public ::testing::WithParamInterface<SaidDamage>
{
};

TEST_P(DemoDamagedFileSaidTest, PlaysOnWithALineNamingTheFileInTheLog)
{
    const SaidDamage& damage = GetParam();
    CopyDemo(folder.Path(), "0");
    ASSERT_NO_FATAL_FAILURE(damage.apply(folder / damage.path));
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        EXPECT_TRUE(Reads(*run.menu, "play"));
        if (damage.reach == Reach::Options)
        {
            ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(run.player, *run.menu));
            run.player.Click(kMenuOptions);
            gui::CWindow* dialog = ChildDialog(*run.menu);
            ASSERT_TRUE(dialog && std::string(dialog->GetId().c_str()) == "options");
        }
        if (damage.reach == Reach::Hint || damage.reach == Reach::Candle)
        {
            ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(run.player, *run.menu));
            run.player.Click(damage.reach == Reach::Hint ? kHint : kCandle, 10);
        }
        if (damage.reach == Reach::Play)
        {
            ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(run.player, *run.menu));
            run.player.Click(kMenuPlay);
            run.player.Click(kIntroSkip);
        }
    }
    CLog::Instance().Flush();
    const std::string log = ReadWholeFile(CLog::Instance().Path());
    EXPECT_NE(log.find(damage.said), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Said, DemoDamagedFileSaidTest, ::testing::ValuesIn(kSaidDamages),
                         [](const ::testing::TestParamInfo<SaidDamage>& info)
                         {
                             std::string name;
                             for (const char* c = info.param.path; *c; ++c)
                                 if (std::isalnum(uint8_t(*c))) name += *c;
                             return name + std::to_string(info.index);
                         });

} // namespace
} // namespace ko::test
