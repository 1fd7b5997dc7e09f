// The scene widget's costs: a frame of a 1024 x 640 scene (a background and 300 image objects of 48 to
// 96 pixels, a quarter of them turned, 30 of them in groups) beside the same 301 quads sent straight to
// the batcher in the same run, and a mouse move over 1,000 objects that hits nothing and one that hits
// the back-most object through its pixel test.
#include "BenchQuads.h"
#include "BenchWidgets.h"

#include "quest/model/ImageObject.h"
#include "quest/model/Level.h"
#include "quest/model/SceneGroup.h"
#include "quest/widgets/SceneWidget.h"

#include "core/time/TimeManager.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdio>

namespace
{

using namespace ko;

// kObjects is how many textures Layout makes. The first kGrouped objects are paired into groups of
// two. kManyObjects is the count for the mouse-move cases, whose objects past kObjects reuse the
// first 300 textures.
constexpr int kObjects = 300, kGrouped = 30, kManyObjects = 1000;

// One object's texture name, centre position, square side length and turn angle, shared by the
// widget scene and the raw-quad copy of it.
struct Placed
{
    std::string texture;
    float x, y, size, angle;
};

// The scene's objects, back to front, each with its own texture (half of them with clear corners).
std::vector<Placed> Layout(int count, bench::WidgetScene& scene)
{
    std::vector<Placed> placed;
    // The seed starts at 77 on every call, so each World gets its layout from the same starting
    // state.
    uint32_t seed = 77;
    for (int i = 0; i < count; ++i)
    {
        // Size is 48 plus 0..48, so 48 to 96. x is 48 plus 0..927, so 48 to 975. y is 48 to 591,
        // so a centred square of up to 96 stays on the 1024 x 640 scene.
        const int size = 48 + int(bench::NextRandom(seed) % 49);
        const float x = float(48 + bench::NextRandom(seed) % (1024 - 96));
        const float y = float(48 + bench::NextRandom(seed) % (640 - 96));
        const std::string name = "obj_" + std::to_string(i);
        // Textures are made only when a renderer exists and only for the first kObjects objects.
        // Later objects take the texture of object i % kObjects, as the push_back below does.
        if (scene.renderer && i < kObjects)
            scene.Texture(name, size, size,
                          [size, i](int px, int py)
                          {
                              // True inside any of the four 8 x 8 squares at the texture's
                              // corners.
                              const bool corner = (px < 8 || px >= size - 8) && (py < 8 || py >= size - 8);
                              // This parses as (corner && i % 2) ? 0 : colour, so only odd objects
                              // get clear corners. The colour is a 32-bit wrapping multiply of i,
                              // shifted right by 8 so it fits below the forced opaque alpha byte.
                              return corner && i % 2 ? 0u : 0xFF000000u | (uint32_t(i) * 2654435761u >> 8);
                          });
        // Every fourth object (i % 4 == 0) is turned by 0.3, which makes a quarter of them turned.
        placed.push_back({i < kObjects ? name : "obj_" + std::to_string(i % kObjects), x, y, float(size),
                          i % 4 == 0 ? 0.3f : 0.0f});
    }
    return placed;
}

// Builds one image object from a Placed entry under the given id, with x, y passed as its
// position. It is returned wrapped in the scene object pointer type.
qe::CBaseSceneObjectPtrT Picture(const Placed& p, const std::string& id)
{
    qe::CImageObject* o = new qe::CImageObject();
    o->SetId(StringA88(id.c_str()));
    o->SetTextureId(StringA88(p.texture.c_str()));
    o->SetPos(misc::FloatVector(p.x, p.y));
    o->SetSize(misc::FloatVector(p.size, p.size));
    o->SetAngle(p.angle);
    return qe::CBaseSceneObjectPtrT(o);
}

// A level with one scene of count objects over a background, shown by a scene widget.
struct World
{
    // Layout runs first and creates the object textures, then the background texture. The scene is
    // added to the level before it is filled, and the widget is given the scene only after
    // UpdateTotalChildList has run.
    explicit World(int count)
    {
        placed = Layout(count, scene);
        background = scene.Solid("bg", 1024, 640, 0xFF203040u);
        level = new qe::CLevel();
        qe::CScenePtrT s(new qe::CScene());
        s->SetId(StringA88("room"));
        s->SetSize(misc::FloatVector(1024, 640));
        level->InsertScene(s, nullptr);
        // Inserted at the front: the last one inserted is on top, the background at the back.
        s->InsertObject(Picture({"bg", 512, 320, 1024, 0}, "bg"), nullptr);
        for (int i = 0; i < count; i += 1)
        {
            // Each even index below kGrouped starts a group holding objects i and i + 1. That
            // gives 15 groups and 30 grouped objects.
            if (i < kGrouped && i % 2 == 0)
            {
                qe::CSceneGroupPtrT g(new qe::CSceneGroup());
                g->SetId(StringA88(("group_" + std::to_string(i)).c_str()));
                for (int k = 0; k < 2; ++k)
                {
                    qe::CBaseSceneObjectPtrT child =
                        Picture(placed[size_t(i + k)], "state_" + std::to_string(k));
                    // The child learns its parent group before it is inserted into it.
                    child->SetParentGroup(g.get());
                    g->InsertChild(child, nullptr);
                }
                s->InsertObject(g, nullptr);
                // Together with the loop's own increment, this skips the partner that the group
                // already holds.
                ++i;
                continue;
            }
            s->InsertObject(Picture(placed[size_t(i)], "obj_" + std::to_string(i)), nullptr);
        }
        // Rebuilt once after every insertion; Move rebuilds it again after removing the
        // background.
        s->UpdateTotalChildList();
        widget = new qe::CSceneWidget();
        widget->SetScene(s.get());
    }
    // Declared first so it is constructed before the constructor body passes it to Layout. It is
    // destroyed last, after the widget and level that use its textures.
    bench::WidgetScene scene;
    std::vector<Placed> placed;
    graphics::CTexture* background = nullptr;
    qe::CLevelPtrT level;
    boost::intrusive_ptr<qe::CSceneWidget> widget;
};

// Each iteration updates the widget and then draws it inside BeginScene/EndScene. An iteration
// whose BeginScene fails draws nothing but is still counted.
void SceneFrame(benchmark::State& state)
{
    World world(kObjects);
    graphics::CRenderer& renderer = *world.scene.renderer;
    for (auto _ : state)
    {
        world.widget->Update();
        if (!renderer.BeginScene()) continue;
        world.widget->Draw(&renderer);
        renderer.EndScene();
    }
    // Counts 301 quads per iteration (300 objects plus the background), reported per second.
    state.counters["quads"] =
        benchmark::Counter(double(state.iterations()) * (kObjects + 1), benchmark::Counter::kIsRate);
}

// Sends the same 301 textured quads straight to the batcher. The vertices are turned on the CPU
// once, before the timed loop, so only submission and drawing are timed.
void RawQuads(benchmark::State& state)
{
    World world(kObjects);
    graphics::CRenderer& renderer = *world.scene.renderer;
    std::vector<std::vector<graphics::Vertex>> quads;
    std::vector<platform::CDirect3DTexture9*> textures;
    // The same quads, turned where the objects are.
    auto add = [&](graphics::CTexture* t, float x, float y, float size, float angle)
    {
        quads.emplace_back();
        bench::AddQuad(quads.back(), x - size / 2, y - size / 2, size, size);
        // Turns about the quad's centre (x, y). Objects with angle 0 keep their axis-aligned
        // corners.
        const misc::FloatMatrix turn = misc::MatrixRotation(angle, x, y);
        for (graphics::Vertex& v : quads.back())
        {
            const misc::FloatVector p = misc::FloatVector(v.x, v.y) * turn;
            v.x = p.x, v.y = p.y;
        }
        // Stored in step with quads, so quads[i] is drawn with textures[i].
        textures.push_back(t->GetSurface()->GetD3DTexture());
    };
    add(world.background, 512, 320, 1024, 0);
    for (const Placed& p : world.placed)
        add(const_cast<graphics::CTexture*>(graphics::GetSurfaceOwner().GetItem(p.texture.c_str())), p.x, p.y,
            p.size, p.angle);
    for (auto _ : state)
    {
        if (!renderer.BeginScene()) continue;
        graphics::CRenderBatcher& batcher = renderer.GetBatcher();
        // Set once per frame; only the texture changes from quad to quad.
        batcher.SetBlendMode(graphics::BlendNormal);
        for (size_t i = 0; i < quads.size(); ++i)
        {
            batcher.SetTexture(0, textures[i]);
            batcher.AddPrimitives(platform::D3DPT_TRIANGLELIST, quads[i].data(), uint32_t(quads[i].size()));
        }
        renderer.EndScene();
    }
    state.counters["quads"] =
        benchmark::Counter(double(state.iterations()) * quads.size(), benchmark::Counter::kIsRate);
}

// Moves over 1,000 objects: at a point no object covers, and over the back-most object only.
void Move(benchmark::State& state, bool hitBackMost)
{
    // 1,000 objects, and the widget's scene is the one World built.
    World world(kManyObjects);
    qe::CScene& scene = *world.widget->GetScene();
    // The background covers everything: out of the way, so a move can miss.
    scene.RemoveObject(scene.IsContentObject(StringA88("bg")));
    scene.UpdateTotalChildList();
    // A point near the bottom-right corner. The check after the loop fails the run if anything is
    // hit there.
    misc::IntVector at(1020, 636);
    if (hitBackMost)
    {
        // Only the last entry of the child list keeps its place. All others move to (-500, -500),
        // so the move point, the last entry's own position, can hit only it.
        qe::CBaseSceneObject* last = scene.GetChildList().back().get();
        for (const qe::CBaseSceneObjectPtrT& o : scene.GetChildList())
            if (o.get() != last) o->SetPos(misc::FloatVector(-500, -500));
        at = misc::IntVector(int(last->GetPos().x), int(last->GetPos().y));
    }
    bool hit = false;
    for (auto _ : state)
    {
        world.widget->OnMouseMove(at, 0, false);
        // Only the focus left by the final move matters for the check below.
        hit = world.level->GetFocusedObject() != nullptr;
    }
    if (hit != hitBackMost) state.SkipWithError("the move did not hit what it should");
}

// Five repetitions with only aggregates reported. main reads the medians by these names.
BENCHMARK(SceneFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RawQuads)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
// The captured bool becomes hitBackMost. Name gives the plain label that main looks up.
BENCHMARK_CAPTURE(Move, MoveHittingNothing, false)
    ->Name("MoveHittingNothing")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(Move, MoveOverBackMost, true)
    ->Name("MoveOverBackMost")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The time manager is updated once, before any benchmark runs.
    core::CTimeManager::Instance().Update();
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // raw / frame compares times, so it is the widget's quad rate as a fraction of the batcher's.
    // For example, raw 400 us and frame 500 us give 0.80. It prints 0 when the frame median is not
    // above zero.
    const double frame = reporter.Micros("SceneFrame"), raw = reporter.Micros("RawQuads");
    std::printf("\nmedians: frame %.1f us, raw quads %.1f us, rate %.2f of the raw rate (target >= 0.80)\n",
                frame, raw, frame > 0 ? raw / frame : 0.0);
    std::printf("move over 1,000 hitting nothing %.2f us (target < 40 us); over the back-most %.2f us "
                "(target < 50 us)\n",
                reporter.Micros("MoveHittingNothing"), reporter.Micros("MoveOverBackMost"));
    benchmark::Shutdown();
    return 0;
}
