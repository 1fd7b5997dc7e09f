// The tree tests' bench: a tree loaded from its template (the test font, 10 pixels a row, levels 20
// apart, a two-frame 8 x 8 expander, 8 x 8 icons, scroll bars 10 thick) inside a window that records the
// actions it hears, trees built from short outlines, a handler that writes down every event, and a check of
// every link.
#pragma once

#include "support/GuiHarness.h"
#include "support/LogCapture.h"

#include "graphics/images/Texture.h"
#include "gui/BaseWindow.h"
#include "gui/widgets/TreeWidget.h"

#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace ko::test
{

using gui::CTreeWidget;
typedef CTreeWidget::CNode CNode;
typedef std::vector<std::string> Lines;

// Collects the actions its children report.
class TreeActionLog : public gui::CWidget
{
public:
    TreeActionLog() : CWidget(StringA88("log"), LayerTop, 0) {}
    void OnChildAction(const char* action, CWidget* sender) override
    {
        if (std::string(action) == "selection_changed") ++selectionChanges;
        actions.push_back(action);
        if (onAction) onAction(action);
    }
    Lines actions;
    int selectionChanges = 0;
    std::function<void(const std::string&)> onAction;
};

inline std::string Name(const CNode* n)
{
    if (!n) return "-";
    return n->GetText().empty() ? std::string("root") : WideToUtf8(n->GetText());
}

// Writes every event down as "<event> <node> <other>", with "-" for no node, and answers from a table
// (or a hook, which may change the tree) so the tests can refuse what they like.
struct TreeEvents
{
    static constexpr const char* kNames[7] = {"added", "moved", "removed", "check", "icon", "text", "select"};
    Lines calls;
    std::map<std::string, bool> answers; // "<event> <node>" or "<event>"
    std::function<void(CTreeWidget&, CTreeWidget::Events, CNode&, CNode*)> hook;

    bool Answer(CTreeWidget::Events e, CNode& node, CNode* other)
    {
        const std::string what = kNames[e];
        calls.push_back(what + " " + Name(&node) + " " + Name(other));
        if (hook) hook(*tree, e, node, other);
        auto it = answers.find(what + " " + Name(&node));
        if (it == answers.end()) it = answers.find(what);
        if (it != answers.end()) return it->second;
        // Unanswered, the handler lets everything pass and handles no click.
        return e == CTreeWidget::EventCheckNodeParent || e == CTreeWidget::EventOnNodeSelection;
    }
    // Only the calls of one kind.
    Lines Of(const char* what) const
    {
        Lines out;
        for (const std::string& c : calls)
            if (c.compare(0, std::strlen(what) + 1, std::string(what) + " ") == 0) out.push_back(c);
        return out;
    }
    CTreeWidget* tree = nullptr;
};

// Every link of the tree agrees with the others, nothing is reached twice and the walk ends: the
// parent of each child is the node whose list holds it, each next sibling points back, the last child
// is the list's end and each node belongs to the tree.
inline ::testing::AssertionResult LinksAgree(const CTreeWidget& tree)
{
    std::set<const CNode*> seen;
    std::vector<const CNode*> todo{tree.GetRoot()};
    while (!todo.empty())
    {
        const CNode* n = todo.back();
        todo.pop_back();
        if (!seen.insert(n).second) return ::testing::AssertionFailure() << Name(n) << " is reached twice";
        const CNode* prev = nullptr;
        for (const CNode* c = n->GetFirstChild(); c; c = c->GetNextSibling())
        {
            if (c->GetParent() != n)
                return ::testing::AssertionFailure() << Name(c) << " does not point back to " << Name(n);
            if (c->GetPrevSibling() != prev)
                return ::testing::AssertionFailure() << Name(c) << " has the wrong previous sibling";
            if (seen.count(c) || seen.size() > 1000000)
                return ::testing::AssertionFailure() << "a cycle through " << Name(c);
            prev = c;
            todo.push_back(c);
        }
    }
    return ::testing::AssertionSuccess();
}

// The texts of the tree in pre-order, each indented by its depth, "*" after a selected one, "+" after an
// expanded one: "a b+ .c* d".
inline std::string Outline(const CTreeWidget& tree)
{
    std::string out;
    std::function<void(const CNode*, int)> walk = [&](const CNode* n, int depth)
    {
        for (; n; n = n->GetNextSibling())
        {
            if (!out.empty()) out += ' ';
            out += std::string(size_t(depth), '.') + Name(n);
            if (n->ReadFlag(CNode::FlagSelected)) out += '*';
            if (n->ReadFlag(CNode::FlagExpanded)) out += '+';
            walk(n->GetFirstChild(), depth + 1);
        }
    };
    walk(tree.GetFirstNode(), 0);
    return out;
}

// Distinct colours the probes look for.
constexpr uint32_t kTextNormal = 0xFFFFFF00u, kTextSelected = 0xFF00FFFFu, kSelectionFill = 0xFF800080u,
                   kDragTarget = 0xFFFF8000u, kExpanded = 0xFFFF0000u, kCollapsed = 0xFF00FF00u,
                   kIcon = 0xFF0000FFu, kBackground = 0xFF202020u, kThumb = 0xFFC0C0C0u, kArrow = 0xFF606060u,
                   kTrack = 0xFF404040u;

class TreeTest : public LoggedWindowTest<TreeActionLog>
{
protected:
    static constexpr int kTreeX = 100, kTreeY = 50, kInset = 4, kRowH = 10, kLevel = 20, kIconSize = 8,
                         kExpanderSize = 8, kBar = 10;
    // The rows' view inside the insets and beside the bars of the 300 x 200 tree.
    static constexpr int kViewW = 300 - kBar - 2 * kInset, kViewH = 200 - kBar - 2 * kInset;

    static std::string Templates(const std::string& extra = "")
    {
        return "<GUITemplates>"
               "<tree_template id='plain' font='blocks' offset='20' drag_line_length='40'"
               " check_texture='expander' background='back'"
               " color_text_normal='#255 255 255 0' color_text_selected='#255 0 255 255'"
               " color_selection='#255 128 0 128' color_drag_target='#255 255 128 0'>"
               "<named_object name='insets'><insets left='4' top='4' right='4' bottom='4'/></named_object>"
               "<named_object name='vertical_scroll'><scroll_widget scroll_template='v'/></named_object>"
               "<named_object name='horizontal_scroll'><scroll_widget scroll_template='h'/></named_object>"
               "</tree_template>"
               "<scroll_template id='v' thumb_image='thumb' back_image='vtrack' top_image='arrow'"
               " bottom_image='arrow'/>"
               "<scroll_template id='h' vertical='false' thumb_image='thumb' back_image='htrack'"
               " top_image='arrow' bottom_image='arrow'/>" +
               extra + "</GUITemplates>";
    }

    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        Font();
        Texture("icon", kIconSize, kIconSize, kIcon);
        Texture("back", 48, 48, kBackground);
        // Scroll bars 10 thick: arrows and thumb of four 10 x 10 frames, tracks of 10 x 20.
        Texture("thumb", 40, 10, kThumb);
        Texture("arrow", 40, 10, kArrow);
        Texture("vtrack", 10, 20, kTrack);
        Texture("htrack", 20, 10, kTrack);
        // Two 8 x 8 frames side by side: expanded (or empty) red, collapsed green.
        graphics::CTexture* expander =
            Texture("expander", 2 * kExpanderSize, kExpanderSize,
                    [](int x, int) { return x < kExpanderSize ? kExpanded : kCollapsed; });
        graphics::TextureFrameInfo* info = graphics::TextureFrameInfo::Allocate(2);
        info->width = kExpanderSize;
        info->height = kExpanderSize;
        info->cellCount = 2;
        info->Rects()[0] = graphics::UVRect{0.0f, 0.0f, 0.5f, 1.0f};
        info->Rects()[1] = graphics::UVRect{0.5f, 0.0f, 1.0f, 1.0f};
        expander->SetFrameInfo(info);

        OpenWindow();
        tree = MakeTree();
    }
    void TearDown() override
    {
        tree.reset();
        LoggedWindowTest::TearDown();
    }

    // A tree of the template at (100, 50), 300 x 200, in the window.
    boost::intrusive_ptr<CTreeWidget> MakeTree(const std::string& templateId = "plain",
                                               const std::string& extra = "")
    {
        boost::intrusive_ptr<CTreeWidget> t(new CTreeWidget());
        t->Load(Xml("<tree_widget id='tree' tree_template='" + templateId + "'/>"), Xml(Templates(extra)));
        t->SetOffset(kTreeX, kTreeY);
        t->SetSize(300, 200);
        log->AddWidget(t);
        return t;
    }

    // Builds nodes from an outline: one entry per node, its depth by leading dots, "+" after a group's
    // name, "++" for an expanded group: {"a+", ".b", ".c", "d"}. Nodes are named by their text.
    void Build(const Lines& outline, CTreeWidget* into = nullptr)
    {
        CTreeWidget& t = into ? *into : *tree;
        std::vector<CNode*> parents{nullptr};
        for (std::string line : outline)
        {
            size_t depth = 0;
            while (line[depth] == '.') ++depth;
            line = line.substr(depth);
            int flags = 0;
            if (line.size() > 2 && line.compare(line.size() - 2, 2, "++") == 0)
                flags = CNode::FlagGroup | CNode::FlagExpanded, line.resize(line.size() - 2);
            else if (line.back() == '+')
                flags = CNode::FlagGroup, line.pop_back();
            parents.resize(depth + 1);
            CNode* n = t.AddNode(graphics::CImage(StringA88("icon")), Utf8ToWide(line), parents[depth], 0,
                                 int(nodes.size()));
            ASSERT_NE(n, nullptr) << line;
            n->RaiseFlag(flags);
            nodes[line] = n;
            parents.push_back(n);
        }
    }
    CNode& N(const std::string& name)
    {
        auto it = nodes.find(name);
        EXPECT_NE(it, nodes.end()) << name;
        return *it->second;
    }

    // Installs the recording handler.
    TreeEvents& Handle(CTreeWidget* into = nullptr)
    {
        CTreeWidget& t = into ? *into : *tree;
        events.tree = &t;
        t.SetEventHandler([this](CTreeWidget&, CTreeWidget::Events e, CNode& n, CNode* o)
                          { return events.Answer(e, n, o); });
        return events;
    }

    enum Part
    {
        Expander,
        Icon,
        Text,
        Right, // just right of the text
    };
    // A window point on a part of visible row `row` of a node at depth `depth` (no scrolling), `dy`
    // pixels below the row's top (the middle by default).
    misc::IntVector At(int row, int depth, Part part, int dy = 5, const CNode* node = nullptr) const
    {
        const int x0 = kTreeX + kInset + depth * kLevel, top = kTreeY + kInset + row * kRowH;
        int x = x0 + kLevel / 2;
        if (part == Icon) x = x0 + kLevel + kIconSize / 2;
        if (part == Text) x = x0 + kLevel + kIconSize + 3;
        if (part == Right)
            x = x0 + kLevel + kIconSize + int(tree->GetFont()->GetStringWidth(node->GetText())) + 2;
        return misc::IntVector(x, top + dy);
    }
    // The visible row and depth of a node as the rows are laid out; row -1 when it is hidden.
    std::pair<int, int> RowOf(const CNode& node) const
    {
        int row = 0;
        std::function<std::pair<int, int>(const CNode*, int)> walk = [&](const CNode* n, int depth)
        {
            for (; n; n = n->GetNextSibling())
            {
                if (n == &node) return std::make_pair(row, depth);
                ++row;
                if (n->ReadFlag(CNode::FlagExpanded))
                {
                    const std::pair<int, int> found = walk(n->GetFirstChild(), depth + 1);
                    if (found.first >= 0) return found;
                }
            }
            return std::make_pair(-1, -1);
        };
        return walk(tree->GetFirstNode(), 0);
    }
    // A window point on a part of a node's row.
    misc::IntVector On(const std::string& name, Part part = Text, int dy = 5)
    {
        const std::pair<int, int> at = RowOf(N(name));
        EXPECT_GE(at.first, 0) << name << " is not shown";
        return At(at.first, at.second, part, dy, &N(name));
    }
    // Presses at from, moves to to with the button held and (unless told not to) releases there.
    void DragOnto(const misc::IntVector& from, const misc::IntVector& to, bool release = true)
    {
        Press(from.x, from.y);
        Move(to.x, to.y, platform::MK_LBUTTON);
        if (release) Release(to.x, to.y);
        Frame();
    }
    void PressAt(const misc::IntVector& p, int modifiers = 0)
    {
        SetKeyDown(platform::VK_SHIFT, modifiers & gui::CBaseWidget::ShiftPressed);
        SetKeyDown(platform::VK_CONTROL, modifiers & gui::CBaseWidget::ControlPressed);
        Press(p.x, p.y);
        Release(p.x, p.y);
        SetKeyDown(platform::VK_SHIFT, false);
        SetKeyDown(platform::VK_CONTROL, false);
        Frame();
    }

    boost::intrusive_ptr<CTreeWidget> tree;
    std::map<std::string, CNode*> nodes;
    TreeEvents events;
};

} // namespace ko::test
