// The quest engine's Lua table: its manifest both ways, the sweep with hostile arguments, the helpers
// that fit clips onto objects, StartLevel and OnClose on level states, the system cursor placed on the
// virtual screen, and the scripts of tests/lua/quest.
#include "QuestLuaFixture.h"

#include "ApiManifest.h"
#include "ApiSweep.h"

#include "game/minigames/MiniGamesLuaApi.h"
#include "quest/helpers/ClipHelpers.h"
#include "quest/luaapi/QuestFunctions.h"
#include "quest/luaapi/QuestLuaApi.h"
#include "quest/model/Area.h"
#include "quest/model/ImageObject.h"
#include "quest/model/SceneGroup.h"

#include "anim/Clip.h"
#include "anim/ClipViewObject.h"
#include "anim/TextObject.h"
#include "core/math/Random.h"
#include "gui/Window.h"
#include "lua/LuaTestSupport.h"

namespace ko::test
{
namespace
{
using misc::FloatVector;
using misc::anim::CClip;

TEST_F(QuestLuaTest, TheQuestTableEqualsItsManifest)
{
    // CompareWithManifest gives an empty string when the "qe" table matches the stored manifest
    // and otherwise a description of the differences, so the diff itself is what the assertion
    // prints.
    const std::string diff = CompareWithManifest(*m_Lua, "qe");
    EXPECT_EQ(diff, "");
    // Only on a mismatch, and only when the KO_PRINT_LISTINGS environment variable is set, the
    // table's current listing is printed with one "LISTING" line per entry.
    if (!diff.empty() && std::getenv("KO_PRINT_LISTINGS"))
        for (const std::string& line : ManifestListing(*m_Lua, "qe"))
            std::printf("LISTING %s\n", line.c_str());
    // Binding again adds nothing.
    qe::BindQuestEngine(*m_Lua);
    // BindQuestEngine has run once already in the fixture, so this second comparison checks that a
    // repeated bind leaves the table exactly as it was.
    EXPECT_EQ(CompareWithManifest(*m_Lua, "qe"), "");
}

// Calls that would end the session or load files the bench does not have.
const std::vector<std::string> Deny = {"ApplyOptionsChanges", "ChangeScreenMode", "Stop",     "Shutdown",
                                       "MessageBox",          "MessageBoxW",      "LimitFPS", "CLua.*",
                                       "CQuest.Save",         "CQuest.Load"};

// Lua chunk returning a table keyed by class name, or by "Class.Iterator" for nested iterator
// types, whose functions each build a live instance for the sweep to call members on. Each factory
// starts again from a freshly loaded CQuest and walks hall level, hall scene, then the "key" or
// "door" object, so no instance is shared between samples. __cast gives the object as the named
// class, and __const gives the const view that the Const*IteratorT getters need.
const char* const Samples = R"(
local function fixture()
    local q = qe.CQuest()
    q.Load()
    return q
end
local function hall() return fixture().GetLevelById(ko.StringA88('hall')) end
local function scene() return hall().GetSceneById(ko.StringA88('hall')) end
local function key() return scene().FindObjectById(ko.StringA88('key'), true, true) end
local function door() return __cast(scene().FindObjectById(ko.StringA88('door'), true, true), 'qe.CSceneGroup') end
local function area() return __cast(scene().IsContentArea(ko.StringA88('exit')), 'qe.CArea') end
local function box()
    local b = qe.CObjectsBox()
    b.InsertObject(qe.CBaseSceneObjectPtrT(key()), nil)
    b.InsertObject(qe.CBaseSceneObjectPtrT(door()), nil)
    return b
end
return {
    CEffectsList = function() return qe.g_EffectsList.Instance() end,
    CLuaThreadManager = function() return qe.g_LuaThreadManager.Instance() end,
    CQuestData = function() return qe.g_QuestData.Instance() end,
    CLevel = hall,
    CScene = scene,
    CQuest = fixture,
    CTreeNode = scene,
    CBaseSceneObject = key,
    CSceneObject = function() return __cast(scene().FindObjectById(ko.StringA88('key'), true, true), 'qe.CSceneObject') end,
    CObject = function() return __cast(scene().FindObjectById(ko.StringA88('key'), true, true), 'qe.CObject') end,
    CSceneGroup = door,
    CArea = area,
    CClip = function() local c = ko.misc.anim.CClip(); c.Load('fx'); return c end,
    CRenderer = function() return ko.core.g_Application.GetRenderer() end,
    CLua = function() return ko.lua.CLua.GetLua('main') end,
    CAreaPoint = function() return qe.CAreaPoint(ko.misc.FloatVector(1, 2)) end,
    BoxItem = function() return box().GetObject(0) end,
    CObjectsBox = box,
    CObjectsBoxWidget = function() local w = qe.CObjectsBoxWidget(); w.SetObjectsBox(box()); return w end,
    CSceneWidget = function() local w = qe.CSceneWidget('t', true, nil); w.SetScene(scene()); return w end,
    CAlphaImageWidget = function() return qe.CAlphaImageWidget(ko.StringA88('pic'), ko.StringA88('w'), 0, 0) end,
    ['CScene.ObjectIteratorT'] = function() return scene().GetObjects() end,
    ['CScene.ConstObjectIteratorT'] = function() return __const(scene()).GetChilds() end,
    ['CLevel.SceneIteratorT'] = function() return hall().GetScenes() end,
    ['CLevel.ConstSceneIteratorT'] = function() return __const(hall()).GetScenes() end,
    ['CQuest.LevelIteratorT'] = function() return fixture().GetLevels() end,
    ['CQuest.ConstLevelIteratorT'] = function() return __const(fixture()).GetLevels() end,
    ['CArea.PointIteratorT'] = function() return area().GetPoints() end,
    ['CArea.ConstPointIteratorT'] = function() return __const(area()).GetPoints() end,
    ['CSceneGroup.GroupChildIteratorT'] = function() return door().GetChilds() end,
    ['CSceneGroup.ConstGroupChildIteratorT'] = function() return __const(door()).GetChilds() end,
    ['CObjectsBox.ObjectsListIteratorT'] = function() return box().GetObjects() end,
    ['CObjectsBox.ConstObjectsListIteratorT'] = function() return __const(box()).GetObjects() end,
    CAlphaEffect = function() return qe.CAlphaEffect(key(), true, false, 1, nil) end,
    CAlphaEffectPtrT = function() return qe.CAlphaEffectPtrT(qe.CAlphaEffect(key(), true, false, 1, nil)) end,
    CAlphaImageWidgetPtrT = function()
        return qe.CAlphaImageWidgetPtrT(qe.CAlphaImageWidget(ko.StringA88('pic'), ko.StringA88('w'), 0, 0))
    end,
    CAreaPointPtrT = function() return qe.CAreaPointPtrT(qe.CAreaPoint(ko.misc.FloatVector(1, 2))) end,
    CBaseEffectPtrT = function() return qe.CBaseEffectPtrT(qe.CBaseEffect()) end,
    CBaseSceneObjectPtrT = function() return qe.CBaseSceneObjectPtrT(key()) end,
    CCursorPtrT = function() return qe.CCursorPtrT(qe.CCursor()) end,
    CLevelPtrT = function() return qe.CLevelPtrT(hall()) end,
    CObjectsBoxPtrT = function() return qe.CObjectsBoxPtrT(box()) end,
    CObjectsBoxWidgetPtrT = function() return qe.CObjectsBoxWidgetPtrT(qe.CObjectsBoxWidget()) end,
    CSceneGroupPtrT = function() return qe.CSceneGroupPtrT(door()) end,
    CSceneObjectPtrT = function() return qe.CSceneObjectPtrT(qe.CImageObject()) end,
    CScenePtrT = function() return qe.CScenePtrT(scene()) end,
    CSceneWidgetPtrT = function() return qe.CSceneWidgetPtrT(qe.CSceneWidget()) end,
}
)";

// Calls every member of every class in "qe" with hostile arguments, using the samples above as
// receivers and skipping the names in Deny.
TEST_F(QuestLuaTest, SweepCallsEveryMemberWithHostileArguments)
{
    SweepOptions options;
    options.deny = Deny;
    options.samples = Samples;
    // Stale samples are shared with the other sweeps, so this table is run against the same
    // stale-object cases.
    options.stale = {CommonStaleSamples()};
    // The sweep gets a second state that also has qe bound, and the crossed count below is only
    // reached with it.
    options.bindSecond = [](lua::CLua& second) { qe::BindQuestEngine(second); };
    const SweepResult result = SweepTable(*m_Lua, "qe", options);
    std::string problems;
    for (const std::string& p : result.problems) problems += p + "\n";
    // Every counted or engine-owned class is pushed while a finalizer frees its object.
    std::string unfreed;
    // Any class named here was pushed to Lua in a way that left its object unfreed after
    // collection.
    for (const std::string& c : result.unfreed) unfreed += c + " ";
    EXPECT_EQ(unfreed, "") << "qe";
    EXPECT_EQ(problems, "");
    // Lower bounds on the call and crossed counts guard against a sweep that silently reaches
    // almost nothing, for example when sample construction fails early.
    EXPECT_GT(result.calls, 500);
    EXPECT_GT(result.crossed, 5);
    // Every class the sweep meets needs a factory in Samples; any class without one shows up in
    // this list.
    EXPECT_EQ(result.unsampled, std::vector<std::string>());
    // A full collection while the fixture is still alive runs the finalizers of everything the
    // sweep created.
    lua_gc(m_Lua->GetState(), LUA_GCCOLLECT, 0);
}

// ---- clip helpers ----

qe::CImageObject* Image(const FloatVector& pos, const FloatVector& size, bool hidden = false)
{
    // Returned raw and owned by nobody until the caller wraps it in an intrusive pointer, as every
    // call in this file does.
    auto* image = new qe::CImageObject();
    image->SetPos(pos);
    image->SetSize(size);
    // Hidden objects let the group rows test that the clip helpers skip invisible children.
    if (hidden) image->RaiseObjectFlag(qe::CBaseSceneObject::ObjectFlagHidden);
    return image;
}

// Snapshot of one clip object's placement, so positions and polygons can be compared before and
// after a helper runs.
struct Placed
{
    FloatVector pos;
    misc::Poly4 poly;
};
// Entries follow the order of clip.GetObjects(), so index k of two snapshots refers to the same
// object as long as the clip is not restructured in between.
std::vector<Placed> PlacesOf(const CClip& clip)
{
    std::vector<Placed> places;
    for (const misc::anim::CClipObject* o : clip.GetObjects()) places.push_back({o->GetPos(), o->GetPoly()});
    return places;
}

// InitObjectEffectS14 moves every clip object that has a key point at time 0 to the centre of the
// target's box plus the offset, and gives it a polygon of the box's half extents around that
// centre.
TEST_F(QuestLuaTest, EffectClipsTakeTheBoxOfTheirObject)
{
    qe::CBaseSceneObjectPtrT image(Image(FloatVector(100, 50), FloatVector(40, 20)));
    qe::CSceneGroupPtrT group(new qe::CSceneGroup());
    group->InsertChild(qe::CBaseSceneObjectPtrT(Image(FloatVector(0, 0), FloatVector(8, 8), true)), nullptr);
    // The first child is hidden, so the group's box comes from this 20 by 10 image at (300, 300).
    group->InsertChild(qe::CBaseSceneObjectPtrT(Image(FloatVector(300, 300), FloatVector(20, 10))), nullptr);
    qe::CSceneGroupPtrT hiddenGroup(new qe::CSceneGroup());
    hiddenGroup->InsertChild(qe::CBaseSceneObjectPtrT(Image(FloatVector(1, 1), FloatVector(2, 2), true)),
                             nullptr);
    boost::intrusive_ptr<qe::CArea> area(new qe::CArea());
    area->InsertPoint(qe::CAreaPointPtrT(new qe::CAreaPoint(FloatVector(10, 40))), nullptr);
    area->InsertPoint(qe::CAreaPointPtrT(new qe::CAreaPoint(FloatVector(50, 20))), nullptr);
    // An area with no points, which the last row uses to show that an empty box still gives a
    // placement.
    boost::intrusive_ptr<qe::CArea> bare(new qe::CArea());
    struct Row
    {
        const char* what;
        const qe::CBaseSceneObject* object;
        FloatVector offset;
        FloatVector centre;
        FloatVector half;
    };
    // Worked rows: the image at (100, 50) with offset (10, 0) gives centre (110, 50) and half size
    // 40/2, 20/2 = (20, 10). The area's points (10, 40) and (50, 20) span x 10..50 and y 20..40,
    // giving centre (30, 30) and half (20, 10). The pointless area gives just the offset (5, 0)
    // with a 5000 by 5000 half size.
    const Row rows[] = {
        {"image with offset", image.get(), FloatVector(10, 0), FloatVector(110, 50), FloatVector(20, 10)},
        {"group's first visible state", group.get(), FloatVector(0, 0), FloatVector(300, 300),
         FloatVector(10, 5)},
        {"area's points", area.get(), FloatVector(0, 0), FloatVector(30, 30), FloatVector(20, 10)},
        {"area without points", bare.get(), FloatVector(5, 0), FloatVector(5, 0), FloatVector(5000, 5000)},
    };
    for (const Row& r : rows)
    {
        CClip clip;
        // Each row loads a fresh "fx" clip, so one row's placement cannot leak into the next row's
        // "before" snapshot.
        ASSERT_TRUE(clip.Load("fx"));
        const std::vector<Placed> before = PlacesOf(clip);
        qe::InitObjectEffectS14(clip, *r.object, r.offset);
        const std::vector<Placed> after = PlacesOf(clip);
        for (std::size_t k = 0; k < after.size(); ++k)
        {
            const misc::anim::CClipObject* o = clip.GetObjects()[k];
            // The fx clip's "late" object has its first key point after time 0.
            if (o->GetId() == StringA88("late"))
            {
                // No key point at time 0: left as it was.
                EXPECT_EQ(after[k].pos, before[k].pos) << r.what;
                continue;
            }
            EXPECT_EQ(after[k].pos, r.centre) << r.what << " " << o->GetId().c_str();
            const FloatVector h = r.half;
            // The expected corners run top-left, top-right, bottom-right, bottom-left relative to
            // the centre.
            const FloatVector expected[4] = {FloatVector(-h.x, -h.y), FloatVector(h.x, -h.y),
                                             FloatVector(h.x, h.y), FloatVector(-h.x, h.y)};
            for (int i = 0; i < 4; ++i) EXPECT_EQ(after[k].poly.points[i], expected[i]) << r.what << " " << i;
            // The start of the animation is the new place.
            const misc::anim::CClipObject::KeyPoint* start = o->GetKeyPoints();
            ASSERT_NE(start, nullptr);
            EXPECT_EQ(start->pos, r.centre) << r.what;
            // Only the bottom-right corner of the start pose is checked; with a symmetric box it
            // fixes both half extents.
            EXPECT_EQ(start->poly.points[2], expected[2]) << r.what;
        }
    }
    // A group with no visible state changes nothing.
    CClip clip;
    ASSERT_TRUE(clip.Load("fx"));
    const std::vector<Placed> before = PlacesOf(clip);
    // hiddenGroup's only child is hidden, so the leave-area helper has no box to fit and must
    // leave every object where it was.
    qe::InitLeaveAreaEffectS15(clip, *hiddenGroup);
    const std::vector<Placed> after = PlacesOf(clip);
    for (std::size_t k = 0; k < after.size(); ++k) EXPECT_EQ(after[k].pos, before[k].pos);
}

// Replacement helpers return true only when at least one object has both the given id and the
// right kind (image or text).
TEST_F(QuestLuaTest, NamedObjectsOfAClipAreReplacedAndFound)
{
    CClip clip;
    ASSERT_TRUE(clip.Load("fx"));
    EXPECT_TRUE(qe::ReplaceImageInClip(clip, StringA88("a"), StringA88("pic")));
    int replaced = 0;
    for (const misc::anim::CClipObject* o : clip.GetObjects())
        if (o->GetId() == StringA88("a")) replaced += o->GetResourceId() == StringA88("pic");
    // Two image objects in fx share the id "a", and both have to take the new resource.
    EXPECT_EQ(replaced, 2);
    // Kind and id must both match.
    EXPECT_FALSE(qe::ReplaceImageInClip(clip, StringA88("t"), StringA88("pic")));
    EXPECT_FALSE(qe::ReplaceImageInClip(clip, StringA88("none"), StringA88("pic")));
    EXPECT_FALSE(qe::ReplaceTextInClip(clip, StringA88("a"), "x"));
    EXPECT_TRUE(qe::ReplaceTextInClip(clip, StringA88("t"), "bye"));
    auto* text = static_cast<misc::anim::CTextObject*>(clip.FindObject("t"));
    EXPECT_EQ(text->GetText(), u"bye");
    // FindChildClipById looks up a child clip object by its object id ("inner") and returns the
    // nested clip, whose own id is "box"; an id that names a non-clip object gives null.
    CClip* inner = qe::FindChildClipById(clip, StringA88("inner"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetId(), StringA88("box"));
    EXPECT_EQ(qe::FindChildClipById(clip, StringA88("a")), nullptr);
    EXPECT_EQ(qe::FindChildClipById(clip, StringA88("none")), nullptr);
    // Clip times: the longest once-played object; -1 when every object loops; 0 without a clip.
    EXPECT_EQ(qe::GetClipTime(&clip), 1000.0f);
    CClip loop;
    ASSERT_TRUE(loop.Load("loop"));
    EXPECT_EQ(qe::GetClipTime(&loop), -1.0f);
    EXPECT_EQ(qe::GetClipTime(nullptr), 0.0f);
    EXPECT_EQ(qe::Clip_GetObjectById(&clip, "late"), clip.FindObject("late"));
    // A null id or a null clip gives null instead of failing.
    EXPECT_EQ(qe::Clip_GetObjectById(&clip, nullptr), nullptr);
    EXPECT_EQ(qe::Clip_GetObjectById(nullptr, "a"), nullptr);
}

// ---- the system cursor ----

TEST_F(QuestLuaTest, TheCursorGoesToTheVirtualPointInsideTheLetterboxBars)
{
    // A window wider than the screen's proportions shows it between bars on the left and the right.
    m_Sink.SetClientSize(1280, 768);
    // With the source resolution at 1024 wide, a 1280 by 768 client leaves (1280 - 1024) / 2 = 128
    // pixels of bar on each side, which the active rect shows as x = 128.
    ASSERT_TRUE(Renderer().InitWindow(false, true, 1280, 768));
    const misc::FloatRect active = Renderer().GetActiveRect();
    ASSERT_EQ(active.x, 128.0f);
    ASSERT_EQ(active.width, 1024.0f);
    struct Row
    {
        int x, y;
        misc::IntVector client;
    };
    // Virtual points shift right by the 128 pixel bar, so (512, 384) lands at client (640, 384).
    // Heights match, so y passes through unscaled. The last row shows that out-of-range values are
    // neither clamped nor made to overflow: -10 becomes 118 and 2000000000 stays as it is.
    for (const Row& r : {Row{0, 0, {128, 0}}, Row{512, 384, {640, 384}}, Row{1023, 767, {1151, 767}},
                         Row{-10, 2000000000, {118, 2000000000}}})
    {
        // The platform journal records each system call, so clearing it first makes every row
        // expect exactly one SetCursorPos.
        m_Platform->ClearJournal();
        ASSERT_EQ(Run("qe.ChangeCursorPos(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ")"), "");
        misc::IntVector screen = r.client;
        // SetCursorPos works in screen coordinates, so the expected client point is converted
        // through the shell before comparing.
        m_Shell->ClientToScreen(screen);
        const std::string line =
            "SetCursorPos(" + std::to_string(screen.x) + "," + std::to_string(screen.y) + ")";
        EXPECT_EQ(m_Platform->GetJournal(), std::vector<std::string>{line}) << r.x << "," << r.y;
    }
    // Without a source size there is no mapping: nothing moves.
    Renderer().SetSourceResolution(0, 0);
    m_Platform->ClearJournal();
    ASSERT_EQ(Run("qe.ChangeCursorPos(10, 10)"), "");
    EXPECT_EQ(m_Platform->GetJournal(), std::vector<std::string>());
}

// ---- StartLevel and OnClose ----

// Records what the level start sees: __g_InitScript already defined, the seven arguments.
const char* const QuestScript = R"(
quest = quest or {}
loads = (loads or 0) + 1
init_seen_at_load = __g_InitScript ~= nil
function quest.StartLevel(window, level, id, settings, text1, text2, flag)
    __g_InitScript()
    args = { window = window, level = level, id = id, settings = settings, text1 = text1, text2 = text2,
             flag = flag }
    if fail_start then error('start failed') end
    return 7
end
)";

// Level-binding hook that counts its calls and leaves a counter in the bound state, so the test
// can check that StartLevel runs it once per start and on the level's own state.
class LevelBinding : public qe::ILevelBinding
{
public:
    void BindLevel(lua::CLua& lua) override
    {
        ++calls;
        lua.Run(std::string("bound_by_hook = (bound_by_hook or 0) + 1"));
    }
    int calls = 0;
};

TEST_F(QuestLuaTest, StartLevelBindsRunsTheInitScriptAndCallsTheScripts)
{
    // StartLevel loads this path into the level state on every start, which the loads counter in
    // QuestScript shows.
    m_Folder.Write("scripts/game_engine/quest.lua", QuestScript);
    LevelBinding hook;
    qe::SetLevelBinding(&hook);
    lua::test::ReportCapture reports;
    // qe.StartLevel takes the state, then the window, level, id, settings, an init script ('x =
    // 1'), and the text and flag arguments that are passed on to quest.StartLevel.
    ASSERT_EQ(Run(R"(
        level_state = ko.lua.CLua('qe_level', false)
        ko.lua.BindKO(level_state)
        local window = ko.gui.CWindow()
        local level = qe.CLevel()
        level.SetId(ko.StringA88('hall'))
        result = qe.StartLevel(level_state, window, level, ko.StringA88('hall'),
                               ko.core.g_Application.GetSettings(), 'x = 1', 'one', 'two', true)
    )"),
              "");
    EXPECT_EQ(reports.Reports(), std::vector<std::string>());
    // The level state is found by the name given to its constructor.
    lua::CLua* level = lua::CLua::GetLua("qe_level");
    ASSERT_NE(level, nullptr);
    // quest.StartLevel's return value, 7, comes back to the caller's state as StartLevel's result.
    EXPECT_EQ(RunLuaChunk(*m_Lua, "assert(result == 7)", "result"), "");
    EXPECT_EQ(RunLuaChunk(*level, std::string(LuaPrelude) + R"(
        check(init_seen_at_load, 'the init script is defined before quest.lua runs')
        check_eq(x, 1)
        check(args.window ~= nil)
        check_eq(args.level.GetId().c_str(), 'hall')
        check_eq(args.id.c_str(), 'hall')
        check(args.settings ~= nil)
        check_eq(args.text1, 'one')
        check_eq(args.text2, 'two')
        check_eq(args.flag, true)
        check_eq(bound_by_hook, 1)
        check(qe.CScene ~= nil and qe.misc.FindChildClipById ~= nil)
    )",
                          "level"),
              "");
    EXPECT_EQ(hook.calls, 1);

    // Fifty starts on one state: one set of declarations, the same listing.
    const std::vector<std::string> listing = ManifestListing(*level, "qe");
    ASSERT_EQ(Run(R"(
        for i = 1, 50 do
            qe.StartLevel(level_state, nil, nil, ko.StringA88('x'), nil, '', '', '', false)
        end
    )"),
              "");
    // Both the listing and the manifest must stay unchanged, so starting again rebinds without
    // growing the table.
    EXPECT_EQ(ManifestListing(*level, "qe"), listing);
    EXPECT_EQ(CompareWithManifest(*level, "qe"), "");
    // The hook runs on every start, 1 + 50 = 51 calls, and quest.lua is loaded again each time,
    // which is why loads is also 51.
    EXPECT_EQ(hook.calls, 51);
    EXPECT_EQ(
        RunLuaChunk(*level, "assert(loads == 51) assert(args.window == nil and args.level == nil)", "nil"),
        "");

    // A failing "quest.StartLevel" gives 0, and so does no state.
    ASSERT_TRUE(level->Run(std::string("fail_start = true")));
    ASSERT_EQ(Run(R"(
        check_eq(qe.StartLevel(level_state, nil, nil, ko.StringA88('x'), nil, '', '', '', false), 0)
        check_eq(qe.StartLevel(nil, nil, nil, ko.StringA88('x'), nil, '', '', '', false), 0)
    )"),
              "");
    // The failing start has to leave a report, while the nil-state call simply returns 0.
    EXPECT_FALSE(reports.Reports().empty());

    // OnClose: false without the function, else its answer.
    reports.Clear();
    // Neither state defines quest.OnClose yet, so both calls give false.
    ASSERT_EQ(Run(R"(
        check_eq(qe.OnClose(level_state), false)
        check_eq(qe.OnClose(nil), false)
    )"),
              "");
    ASSERT_TRUE(level->Run(std::string("function quest.OnClose() return true end")));
    ASSERT_EQ(Run(R"(
        check_eq(qe.OnClose(level_state), true)
        level_state = nil
        collectgarbage()
    )"),
              "");
    // Dropping the last Lua reference and collecting frees the level state, and its name no longer
    // resolves.
    EXPECT_EQ(lua::CLua::GetLua("qe_level"), nullptr);
}

// Settings a script made and handed to the level cross into its state counted: the level keeps them,
// their children and values after the caller has dropped its own.
TEST_F(QuestLuaTest, SettingsHandedToALevelLiveWhileTheLevelKeepsThem)
{
    // Settings built in the caller's state are handed to the level, then dropped there. Two
    // collections are used because Lua frees an object with a finalizer only in a cycle after the
    // one that ran its finalizer.
    m_Folder.Write("scripts/game_engine/quest.lua", QuestScript);
    ASSERT_EQ(Run(R"(
        level_state = ko.lua.CLua('qe_level', false)
        ko.lua.BindKO(level_state)
        local settings = ko.core.CSettings()
        local part = ko.core.CSettingsGroup(ko.StringA88('part'))
        part.AddValue('k', 'v')
        settings.AddChild(ko.core.SettingsGroupPtrT(part), ko.StringA88(''))
        check_eq(qe.StartLevel(level_state, nil, nil, ko.StringA88('x'), settings, '', '', '', false), 7)
        settings, part = nil, nil
        collectgarbage()
        collectgarbage()
    )"),
              "");
    lua::CLua* level = lua::CLua::GetLua("qe_level");
    ASSERT_NE(level, nullptr);
    // The level's copy of args.settings still reaches the "part" child and its "k" value after the
    // caller's references are gone.
    EXPECT_EQ(RunLuaChunk(*level, std::string(LuaPrelude) + R"(
        collectgarbage()
        check_eq(args.settings.EnumChildren(ko.StringA88('part')), 1)
        check_eq(args.settings.GetChild(ko.StringA88('part'), false).GetValue('k').c_str(), 'v')
    )",
                          "level"),
              "");
}

// The level's side as a game keeps it: the thread machinery, the click path's functions, and a start
// that shows the level's scene in a framed scene widget of the given window and makes the box the key's
// click script fills.
const char* const LevelScript = R"lua(
function quest.StartLevel(window, level, id, settings, text1, text2, flag)
    quest.level = level
    quest.box = qe.CObjectsBox()
    quest.scene_widget = qe.CSceneWidget('framed', true, settings.GetFirstChildRef())
    quest.scene_widget.SetScene(level.GetSceneById(id))
    window.AddWidget(ko.gui.CWidgetPtrT(quest.scene_widget))
    qe.g_LuaThreadManager.Instance().SetLua(ko.lua.CLua.GetLua('qe_level'))
    -- The fixture's pictures are not declared here: the key shows the one picture that is.
    local key = __cast(level.FindObjectById(id, ko.StringA88('key'), true, true), 'qe.CImageObject')
    key.SetTextureId(ko.StringA88('pic'))
    key.SetLuaScript(
        "table.insert(log, 'key') quest.box.InsertObject(self, nil) quest.SetModifyFlag(true) " ..
        "quest.level.RemoveObject(self.GetId())", qe.CBaseSceneObject.ScriptMouseClick)
    return 5
end
local modify = false
function quest.SetModifyFlag(v) modify = v end
function quest.GetModifyFlag() return modify end
function quest.SetClickPos(p) click_pos = string.format('%g,%g', p.X, p.Y) end
function quest.right_click(p) table.insert(log, 'right click') end
function wrong_click(p) table.insert(log, 'wrong click') end
function clear_cursor() end
cursor_lua_widget = {}
function cursor_lua_widget.SetGameCursor(id) end
function cursor_lua_widget.DropGameCursor() end
function cursor_lua_widget.AllowChangeCursor() end
)lua";

TEST_F(QuestLuaTest, AStartedLevelShowsItsSceneAndAClickOnAnItemFillsTheBox)
{
    m_Folder.Write("scripts/game_engine/quest.lua",
                   ReadTextFile(SourceRoot() / "tests" / "fixtures" / "quest" / "quest.lua") + LevelScript);
    // A framed scene: insets 20, 10, 20, 40.
    m_Folder.Write("properties/templates.xml",
                   "<?xml version=\"1.0\"?><GUITemplates><scene_widget_template id='framed'>"
                   "<named_object name='insets'><insets left='20' top='10' right='20' bottom='40'/>"
                   "</named_object></scene_widget_template></GUITemplates>");
    // The mini-games binding is the level hook here, and its effects are checked below through
    // kominigames.g_MainLua and the kominigames manifest.
    kominigames::CMiniGamesLevelBinding miniGames;
    qe::SetLevelBinding(&miniGames);
    boost::intrusive_ptr<gui::CWindow> window(new gui::CWindow());
    window->SetSize(1024, 768);
    Show(window);
    Frame();
    lua::test::ReportCapture reports;
    // start is defined in the main state and then called from C++ with the window, so the window
    // reaches Lua as an argument instead of through a global.
    ASSERT_TRUE(m_Lua->Run(std::string("function start(window) "
                                       R"(
        level_state = ko.lua.CLua('qe_level', false)
        ko.lua.BindKO(level_state)
        quest_tree = qe.CQuest()
        quest_tree.Load()
        templates = ko.core.CSettings()
        assert(templates.LoadXml('properties/templates.xml'))
        result = qe.StartLevel(level_state, window, quest_tree.GetLevelById(ko.StringA88('hall')),
                               ko.StringA88('hall'), templates, '', '', '', false)
    end)")));
    m_Lua->CallLuaFunction("start", window.get());
    EXPECT_EQ(RunLuaChunk(*m_Lua, "assert(result == 5)", "result"), "");
    lua::CLua* level = lua::CLua::GetLua("qe_level");
    ASSERT_NE(level, nullptr);
    // The framed template's insets grow the scene widget around the 1024 by 768 window: 1024 + 20
    // + 20 = 1064 wide and 768 + 10 + 40 = 818 high.
    EXPECT_EQ(RunLuaChunk(*level, std::string(LuaPrelude) + R"(
        local size = quest.scene_widget.GetSize()
        check_eq(size.X, 1064) check_eq(size.Y, 818)
        check_eq(quest.scene_widget.GetSceneId().c_str(), 'hall')
        check_eq(tostring(kominigames.g_MainLua.GetId()), 'qe_level')
    )",
                          "level"),
              "");
    EXPECT_EQ(CompareWithManifest(*level, "kominigames"), "");

    // The key (100, 100 in the scene) lies at (120, 110) in the window.
    Click(120, 110);
    Frame();
    // The key's click script put it in the box and removed it from the level, so the box holds one
    // "hall/key" item and the scene no longer contains "key". The log shows the order in which the
    // click path's functions ran.
    EXPECT_EQ(RunLuaChunk(*level, std::string(LuaPrelude) + R"(
        check_eq(table.concat(log, ' | '), 'pre | key | wrong item | post | right click')
        check_eq(click_pos, '120,110')
        check_eq(quest.box.EnumObjects(), 1)
        check_eq(quest.box.GetObject(0).Item.GetId().c_str(), 'key')
        check(quest.box.FindObjectInBox(ko.StringA88('hall/key')))
        check_eq(quest.level.GetSceneById(ko.StringA88('hall')).IsContentObject(ko.StringA88('key')), nil)
    )",
                          "level"),
              "");
    EXPECT_EQ(reports.Reports(), std::vector<std::string>());
    // The main window is cleared before the states are released and collected.
    m_App->SetMainWindow(core::MainWindowPtr());
    ASSERT_EQ(Run("level_state = nil quest_tree = nil collectgarbage()"), "");
}

// Making a second state with a name that is already registered moves the name to the new state.
// Collecting the old state must not unregister it, and the name goes away only when the state
// holding it is collected.
TEST_F(QuestLuaTest, ANewLevelStateMadeBeforeTheOldOneIsCollectedTakesTheName)
{
    ASSERT_EQ(Run("old_state = ko.lua.CLua('qe_level', false)"), "");
    lua::CLua* old = lua::CLua::GetLua("qe_level");
    ASSERT_EQ(Run("new_state = ko.lua.CLua('qe_level', false)"), "");
    lua::CLua* current = lua::CLua::GetLua("qe_level");
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, old);
    ASSERT_EQ(Run("old_state = nil collectgarbage() collectgarbage()"), "");
    EXPECT_EQ(lua::CLua::GetLua("qe_level"), current);
    ASSERT_EQ(Run("new_state = nil collectgarbage() collectgarbage()"), "");
    EXPECT_EQ(lua::CLua::GetLua("qe_level"), nullptr);
}

// Each g_*.Instance() table reached from Lua returns the same object that the C++ Instance()
// returns, so the SetLua and Load calls made from a script are visible here.
TEST_F(QuestLuaTest, EachSingletonTableGivesTheOneObject)
{
    ASSERT_EQ(Run(R"(
        qe.g_LuaThreadManager.Instance().SetLua(ko.lua.CLua.GetLua('main'))
        qe.g_QuestData.Instance().Load()
    )"),
              "");
    EXPECT_EQ(qe::CLuaThreadManager::Instance().GetLua(), m_Lua.get());
    EXPECT_GT(qe::CQuestData::Instance().GetSize(), 0u);
    // check is a helper that the fixture state already provides.
    ASSERT_EQ(Run("check(qe.g_QuestData.Instance().CreateLevel('hall').GetId().c_str() == 'hall')"), "");
}

// ---- scripts ----

std::filesystem::path QuestScriptFolder()
{
    // Every Lua file in this folder becomes its own test case through the instantiation below.
    return SourceRoot() / "tests" / "lua" / "quest";
}

class QuestScriptTest : public QuestLuaTest, public ::testing::WithParamInterface<std::string>
{
};

// Runs one script from tests/lua/quest in the main state and fails on any error that Run returns.
TEST_P(QuestScriptTest, Runs)
{
    lua::test::ReportCapture reports;
    ScriptReports untaken(reports);
    // Resetting the random source makes scripts that use it repeat the same sequence on every run.
    misc::ResetRandomForTests();
    untaken.Install(m_Lua->GetState());
    EXPECT_EQ(Run(ReadTextFile(QuestScriptFolder() / GetParam()), GetParam()), "");
    // A collection after the script lets finalizer-time reports arrive before the untaken check.
    lua_gc(m_Lua->GetState(), LUA_GCCOLLECT, 0);
    // Any report raised during the script that the script did not itself take fails the test.
    EXPECT_EQ(untaken.Untaken(), "") << "reports the script did not take";
}

// ScriptTestName turns each script's file name into a valid test name.
INSTANTIATE_TEST_SUITE_P(Scripts, QuestScriptTest, ::testing::ValuesIn(LuaScriptsIn(QuestScriptFolder())),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return ScriptTestName(info.param); });

} // namespace
} // namespace ko::test
