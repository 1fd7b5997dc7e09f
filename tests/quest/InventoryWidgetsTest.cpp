// The objects box and its widget, the alpha image widget and the game cursor.
#include "QuestFixture.h"

#include "quest/widgets/AlphaImageWidget.h"
#include "quest/widgets/Cursor.h"
#include "quest/widgets/ObjectsBoxWidget.h"
#include "quest/widgets/QuestWidgets.h"

#include "graphics/images/Texture.h"

namespace ko::test
{
namespace
{

using qe::CBaseSceneObject;
using qe::CBaseSceneObjectPtrT;

// Fixture for the objects box, its widget, the alpha image widget and the game cursor. Each test
// starts with the fixture quest loaded, an ActionLog covering the whole 1024 x 768 work area under
// the root, and both cursors reset.
class InventoryWidgetsTest : public QuestTest
{
protected:
    // The base SetUp runs first. The quest widgets are registered before any test asks the factory
    // for them in LoadInLog.
    void SetUp() override
    {
        QuestTest::SetUp();
        qe::RegisterQuestWidgets();
        // Both the quest cursor and the gui cursor are singletons. Resetting them here keeps an
        // object carried or a hint set by an earlier test from showing up in this one.
        qe::CCursor::ResetForTests();
        gui::CCursor::ResetForTests();
        LoadFixtureQuest();
        // The log records every action its widgets send, and tests read it through m_Log->actions.
        // Its size matches the work area, so every widget added to it lies inside it.
        m_Log = new ActionLog();
        m_Log->SetSize(1024, 768);
        m_Root->AddWidget(m_Log);
    }
    // The log is released before the base TearDown. The cursors are reset again so no test leaves
    // a carried object behind.
    void TearDown() override
    {
        m_Log.reset();
        qe::CCursor::ResetForTests();
        gui::CCursor::ResetForTests();
        QuestTest::TearDown();
    }
    // A group {children...} of 20 x 20 pictures at (600, 300); a child id starting with '-' is hidden.
    qe::CSceneGroupPtrT Group(std::initializer_list<std::string> children)
    {
        std::string xml = "<group id='g'>";
        for (std::string id : children)
        {
            // A leading '-' marks the child as hidden and is stripped. For example, {"-a", "b"}
            // gives child a with object_flags 2 and child b with object_flags 0.
            const bool hidden = id[0] == '-';
            if (hidden) id = id.substr(1);
            // The picture depends on the id: "__cur" uses qt_cur, "__inv" uses qt_inv, and every
            // other id uses qt_a. Tests can then tell the states apart by colour.
            xml += "<object id='" + id + "' object_flags='" + (hidden ? "2" : "0") +
                   "' offset='600 300' size='20 20' type='image' image_id='qt_" +
                   (id == "__cur"   ? "cur"
                    : id == "__inv" ? "inv"
                                    : "a") +
                   "'/>";
        }
        return Make<qe::CSceneGroup>(xml + "</group>");
    }
    // A widget of the factory loaded from xml inside the log.
    gui::CWidgetPtr LoadInLog(const std::string& xml)
    {
        // The factory creates the widget from the element's id. Load is given an empty
        // GUITemplates group, so the widget gets only the attributes written in xml.
        const core::CSettingsGroup& e = Xml(xml);
        gui::CWidgetPtr w = gui::WidgetFactory::Instance().Create(e.GetId());
        w->Load(e, Xml("<GUITemplates/>"));
        m_Log->AddWidget(w);
        return w;
    }
    static std::string StateOf(const qe::BoxItem* entry)
    {
        // Both a missing entry and an entry without an inventory state read as "null", so table
        // cases can compare plain strings.
        return entry && entry->InventState ? entry->InventState->GetId().c_str() : "null";
    }

    boost::intrusive_ptr<ActionLog> m_Log;
};

TEST_F(InventoryWidgetsTest, AGroupEntersTheBoxInItsInventoryStateAndSteps)
{
    // Each case lists a group's children, the state the box stores, and the child the cursor
    // draws. When "__inv" is present, the box takes it while the cursor still draws "__cur". When
    // every child is hidden, the first child is used. An empty group gives "null" for both.
    struct Case
    {
        std::initializer_list<std::string> children;
        const char* box;
        const char* cursor;
    } cases[] = {
        {{"a", "__cur", "b"}, "__cur", "__cur"},     {{"-a", "b"}, "b", "b"}, {{"-a", "-b"}, "a", "a"},
        {{"a", "__cur", "__inv"}, "__inv", "__cur"}, {{}, "null", "null"},
    };
    for (const Case& c : cases)
    {
        qe::CSceneGroupPtrT g = Group(c.children);
        qe::CObjectsBox box;
        box.InsertObject(g, nullptr);
        EXPECT_EQ(StateOf(box.GetObject(0)), c.box);
        qe::CCursor::Instance().SetCursorObject(g.get());
        const CBaseSceneObject* drawn = qe::CCursor::Instance().GetDrawnObject();
        EXPECT_EQ(drawn ? drawn->GetId().c_str() : "null", std::string(c.cursor));
    }
    // A nested group is no state.
    qe::CSceneGroupPtrT outer = Group({});
    // The outer group's only child is another group, and a group child does not count as a state.
    outer->InsertChild(Group({"a"}), nullptr);
    qe::CObjectsBox box;
    box.InsertObject(outer, nullptr);
    EXPECT_EQ(StateOf(box.GetObject(0)), "null");

    // Next state, by id, and past the last child.
    qe::CSceneGroupPtrT g = Group({"a", "-b", "-c"});
    box.Clear();
    box.InsertObject(g, nullptr);
    // Starting from a, the next state is b, and the group itself switches to b.
    box.SetItemNextState(StringA88("g"));
    EXPECT_EQ(StateOf(box.GetObject(0)), "b");
    EXPECT_TRUE(g->IsCurrent(StringA88("b")));
    box.SetItemStateById(StringA88("g"), StringA88("c"));
    EXPECT_EQ(StateOf(box.GetObject(0)), "c");
    // Stepping past the last child keeps c. A state id the group lacks, or an item id the box
    // lacks, also changes nothing, as the checks below show.
    box.SetItemNextState(StringA88("g"));
    box.SetItemStateById(StringA88("g"), StringA88("none"));
    box.SetItemStateById(StringA88("other"), StringA88("a"));
    EXPECT_EQ(StateOf(box.GetObject(0)), "c");
    EXPECT_TRUE(g->IsCurrent(StringA88("c")));
}

TEST_F(InventoryWidgetsTest, TheBoxKeepsItsOrderAndFindsByFullId)
{
    qe::CObjectsBox box;
    CBaseSceneObjectPtrT key(HallObject("key")), lamp(HallObject("lamp")), floor(HallObject("floor"));
    box.InsertObject(key, nullptr);
    box.InsertObject(lamp, nullptr);
    // The second argument names the entry to insert after. The floor lands between the key and the
    // lamp.
    box.InsertObject(floor, key.get());                                          // right after the key
    // When the anchor is not in the box, the item goes at the end.
    box.InsertObject(CBaseSceneObjectPtrT(HallObject("vase")), Group({}).get()); // not in the box: the end
    box.InsertObject(CBaseSceneObjectPtrT(), nullptr);                           // no item: refused
    ASSERT_EQ(box.EnumObjects(), 4u);
    const char* order[] = {"key", "floor", "lamp", "vase"};
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(box.GetObject(i)->Item->GetId(), StringA88(order[i]));
    EXPECT_EQ(box.GetObject(4), nullptr);
    // Lookup uses the full id, scene/object. The bare object id does not match.
    EXPECT_TRUE(box.FindObjectInBox(StringA88("hall/lamp")));
    EXPECT_FALSE(box.FindObjectInBox(StringA88("lamp")));
    // A held entry outlives its removal.
    qe::BoxItemPtr held(box.GetObject(0));
    box.RemoveObject(StringA88("hall/key"));
    // Removing an unknown id does nothing, so the count drops by one, for the key only.
    box.RemoveObject(StringA88("hall/nothing"));
    EXPECT_EQ(box.EnumObjects(), 3u);
    box.Clear();
    EXPECT_EQ(held->Item->GetId(), StringA88("key"));
    EXPECT_EQ(box.GetObject(0), nullptr);
}

TEST_F(InventoryWidgetsTest, TheBoxWidgetReportsCellsAndDrawsTheFirstOnes)
{
    qe::CObjectsBoxPtrT box(new qe::CObjectsBox());
    gui::CWidgetPtr w = LoadInLog("<objects_box_widget id='box' x='100' y='600' width='400' height='60' "
                                  "visible_cells_count='4'/>");
    auto* widget = dynamic_cast<qe::CObjectsBoxWidget*>(w.get());
    ASSERT_NE(widget, nullptr);
    // The width of 400 split into 4 visible cells gives cells of 100 x 60.
    EXPECT_EQ(widget->GetCellSize(), misc::FloatVector(100, 60));
    // Without a box the move is not handled.
    EXPECT_FALSE(widget->OnMouseMove(misc::IntVector(250, 30), 0, false)); // no box yet
    widget->SetObjectsBox(box.get());
    qe::CSceneGroupPtrT door(static_cast<qe::CSceneGroup*>(HallObject("door")));
    box->InsertObject(CBaseSceneObjectPtrT(HallObject("key")), nullptr);
    box->InsertObject(door, nullptr);
    // The box's last outside owner is dropped here. The checks below still find both entries, so
    // the widget keeps what it shows.
    box.reset(); // the widget keeps what it shows
    struct Case
    {
        int x, y;
        bool handled;
        int over;
    } cases[] = {
        {250, 30, true, -1}, {150, 30, true, 1}, {10, 59, true, 0}, {401, 30, false, -1}, {-5, 30, true, -1}};
    for (const Case& c : cases)
    {
        m_Log->actions.clear();
        EXPECT_EQ(widget->OnMouseMove(misc::IntVector(c.x, c.y), 0, false), c.handled) << c.x;
        if (c.handled)
        {
            EXPECT_EQ(widget->GetOverIndex(), c.over) << c.x;
        }
        // Each handled move sends exactly one action.
        EXPECT_EQ(m_Log->actions.size(), c.handled ? 1u : 0u) << c.x;
    }
    // A right click on cell 1 selects the door and sends "object_selected box".
    widget->OnMouseDown(misc::IntVector(150, 30), gui::CBaseWidget::RightButton, 0, false);
    EXPECT_EQ(widget->GetSelectedObject(), door.get());
    EXPECT_EQ(m_Log->actions.back(), "object_selected box");
    Frame();
    // The door in its "__inv" state in cell 1, the key in cell 0, shifted one unit right.
    EXPECT_EQ(LitBox(kQtInv, 100, 600, 500, 660), misc::IntRect(241, 620, 20, 20));
    EXPECT_EQ(Px(151, 630), kQtBlue);
    ExpectGolden("quest_box_cells", 100, 600, 400, 60);
}

TEST_F(InventoryWidgetsTest, CellCountsOfNoneOrTooManyShowAndHitNothing)
{
    // Counts of 0, -1 and 4294967295 all accept the move but report no object under it, and draw
    // no cell.
    for (const char* count : {"0", "-1", "4294967295"})
    {
        gui::CWidgetPtr w = LoadInLog(
            std::string("<objects_box_widget width='400' height='60' visible_cells_count='") + count + "'/>");
        auto* widget = static_cast<qe::CObjectsBoxWidget*>(w.get());
        qe::CObjectsBoxPtrT box(new qe::CObjectsBox());
        box->InsertObject(CBaseSceneObjectPtrT(HallObject("floor")), nullptr);
        widget->SetObjectsBox(box.get());
        EXPECT_TRUE(widget->OnMouseMove(misc::IntVector(10, 10), 0, false)) << count;
        EXPECT_EQ(widget->GetOverObject(), nullptr) << count;
        Frame();
        EXPECT_EQ(CountPx(kQtGreen, 0, 0, 1024, 768), 0) << count;
        // Clearing the log between counts leaves each widget alone in it.
        m_Log->RemoveAllWidgets();
    }
}

TEST_F(InventoryWidgetsTest, TheAlphaWidgetTakesTheMouseOnlyOverOpaquePixels)
{
    // Left half opaque (alpha 1 at the edge column), right half white with alpha 0.
    Texture("qt_alpha", 20, 20,
            [](int x, int) { return x < 9    ? 0xFF00FF00u
                                    : x == 9 ? 0x0100FF00u
                                             : 0x00FFFFFFu; });
    boost::intrusive_ptr<ProbeWidget> below(new ProbeWidget("below"));
    below->SetSize(100, 100);
    // The probe takes events, so any mouse press the alpha widget lets through is recorded here.
    below->handles = true;
    m_Log->AddWidget(below);
    gui::CWidgetPtr w = LoadInLog("<alpha_image_widget image='qt_alpha' width='40' height='40'/>");
    EXPECT_FALSE(w->GetFlags() & gui::CBaseWidget::FlagDisabled);
    const graphics::CTexture* texture = static_cast<qe::CAlphaImageWidget*>(w.get())->GetImage().GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->SurfaceIsBuffer()); // copied when loaded
    EXPECT_TRUE(Deliver(Down, 5, 5).first);
    // Any alpha above zero takes the mouse, even 1 on the edge column.
    EXPECT_TRUE(Deliver(Down, 9, 5).first); // alpha 1
    EXPECT_TRUE(below->events.empty());
    // Pixels are read unscaled, so x = 15 hits texture column 15, whose alpha is 0. The press
    // passes to the probe below.
    EXPECT_TRUE(Deliver(Down, 15, 5).first); // transparent: to the widget below
    EXPECT_EQ(below->events, (std::vector<std::string>{"down 15,5"}));
    // Beyond the image (unscaled pixels) everything is transparent, and no second copy is made.
    const_cast<graphics::CTexture*>(texture)->DropBuffer();
    for (int i = 0; i < 100; ++i) Deliver(Move, 30, 30);
    EXPECT_TRUE(texture->SurfaceIsBuffer());
    m_Log->actions.clear();
    // A move over an opaque pixel is taken and sends "mouse_move ".
    Deliver(Move, 3, 3);
    EXPECT_EQ(m_Log->actions, (std::vector<std::string>{"mouse_move "}));
}

TEST_F(InventoryWidgetsTest, TheCursorDrawsTheCarriedObjectAndPushesTheHintLeft)
{
    // The font's textures need a texture manager of their own.
    core::CTextureManager::ResetForTests();
    core::CTextureManager::Instance();
    graphics::SetSurfaceOwner(&m_Textures);
    ASSERT_NE(Font(), nullptr);
    qe::CCursor& cursor = qe::CCursor::Instance();
    Texture("qt_pre", 8, 8, kQtGreen);
    qe::CBaseSceneObjectPtrT wide = MakeObject("<object id='wide' offset='0 0' size='200 50' type='image' "
                                               "image_id='qt_red'/>");
    cursor.SetCursorObject(wide.get());
    cursor.SetPreObject(StringA88("qt_pre"));
    cursor.SetPreObjectOffset(misc::FloatVector(-40, -40));
    cursor.SetHintFont(StringA88("blocks"));
    // Ten blocks at 10 units each make the hint 100 wide.
    cursor.SetHintText(u"##########", false); // 100 units in the blocks font
    gui::CCursor::Instance().SetPosition(misc::IntVector(950, 300));
    m_Root->onDraw = [&](ProbeWidget&) { cursor.Draw(m_Renderer.get()); };
    Frame();
    // 200 x 50 at width 100: half size about the mouse.
    EXPECT_EQ(LitBox(kQtRed, 800, 200, 1024, 400), misc::IntRect(900, 287, 100, 25));
    // The 8 x 8 pre-object is drawn at the mouse plus (-40, -40), so at (910, 260).
    EXPECT_EQ(LitBox(kQtGreen, 900, 250, 1024, 300), misc::IntRect(910, 260, 8, 8));
    // The hint, 100 wide, pushed left to end at the work area's edge.
    const misc::IntRect hint = LitBox(0xFFFFFFFFu, 800, 300, 1024, 340);
    // The text starts at 1024 - 100 = 924; the font's left padding of 1 puts the first cell at 923.
    EXPECT_EQ(hint, misc::IntRect(923, 310, 98, 16));
    ExpectGolden("quest_cursor", 824, 260, 200, 80);
    // No drawn size, no renderer: nothing, and the hint goes with its flags.
    cursor.SetCursorObject(
        MakeObject("<object id='flat' size='0 10' type='image' image_id='qt_red'/>").get());
    // With a zero width and no renderer, Draw returns without drawing.
    cursor.Draw(nullptr);
    // ClearCursor(false) keeps the hint text.
    cursor.ClearCursor(false);
    EXPECT_EQ(cursor.GetHintText(), u"##########");
    cursor.SetDisableHints(true);
    // ClearCursor(true) clears the hint text, turns hint disabling back off, and drops the carried
    // object.
    cursor.ClearCursor(true);
    EXPECT_EQ(cursor.GetHintText(), u"");
    EXPECT_FALSE(cursor.GetDisableHints());
    EXPECT_EQ(cursor.GetCursorObject(), nullptr);
}

} // namespace
} // namespace ko::test
