/*
 * Drives the render batcher over the test device and checks its behaviour through the device's
 * call counters and the pixels the sink receives. It checks that default states are sent, and that
 * texture, blend and primitive-type changes break a batch only when they really differ. It also
 * checks that a full vertex buffer is split between whole primitives and that calls which cannot
 * be batched are dropped. Query, present and begin-scene failures must be logged and handled,
 * render targets must switch and come back, and only some display modes are listed as resolutions.
 * Counters are reset after BeginScene so only the calls under test are counted.
 */
#include "graphics/GraphicsDeviceFixture.h"

using namespace ko::graphics;
using namespace ko::graphics::testing;
using namespace ko::platform;

namespace
{

class RenderBatcherTest : public GraphicsDeviceTest
{
protected:
    // Builds count identical triangles of three vertices each, so Triangles(2) yields six
    // vertices; positions do not matter because these tests only count calls and vertices.
    std::vector<Vertex> Triangles(int count)
    {
        std::vector<Vertex> v;
        for (int i = 0; i < count; ++i)
        {
            v.push_back(MakeVertex(0, 0));
            v.push_back(MakeVertex(1, 0));
            v.push_back(MakeVertex(0, 1));
        }
        return v;
    }
    // Returns the device's live counters by reference, so each read sees every call made since the
    // last ResetCounters.
    const DeviceCounters& Counters() { return Device()->GetCounters(); }
};

TEST_F(RenderBatcherTest, DefaultStatesReachTheDevice)
{
    // Nothing in this test sets these states, so the values read back are the ones the fixture's
    // batcher already sent.
    uint32_t value = 0;
    Device()->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, 1u);
    Device()->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_NONE);
    Device()->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, D3DTOP_MODULATE);
    Device()->GetTextureStageState(1, D3DTSS_ALPHAOP, &value);
    EXPECT_EQ(value, D3DTOP_DISABLE);
    Device()->GetSamplerState(1, D3DSAMP_ADDRESSV, &value);
    EXPECT_EQ(value, D3DTADDRESS_CLAMP);
    Device()->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_LINEAR);

    // After the device singleton is destroyed and made again, SetDefaultStates has nothing to send
    // to and must report failure.
    CD3DDevice::DestroyInstanceForTests();
    CD3DDevice::Instance();
    EXPECT_FALSE(m_Batcher->SetDefaultStates()); // no device
}

TEST_F(RenderBatcherTest, StateCacheBreaksBatchesOnlyOnRealChanges)
{
    CDirect3DTexture9* a = MakeTexture(2, 2, 0xFFFFFFFFu);
    CDirect3DTexture9* b = MakeTexture(2, 2, 0xFF000000u);
    std::vector<Vertex> tri = Triangles(1);
    ASSERT_TRUE(m_Batcher->BeginScene());
    // Counters are cleared after BeginScene so the scene setup's own state calls do not count
    // against the batching checks below.
    Device()->ResetCounters();

    m_Batcher->SetTexture(0, a);
    m_Batcher->AddPrimitives(D3DPT_TRIANGLELIST, tri.data(), 3);
    // The first texture is a real change from the scene start, so it reaches the device once.
    EXPECT_EQ(Counters().setTexture, 1);
    m_Batcher->SetTexture(0, a); // the same texture again
    m_Batcher->AddPrimitives(D3DPT_TRIANGLELIST, tri.data(), 3);
    m_Batcher->SetTexture(0, b); // A to B and back before the next draw
    m_Batcher->SetTexture(0, a);
    m_Batcher->SetBlendMode(BlendNormal);
    m_Batcher->AddPrimitives(D3DPT_TRIANGLELIST, tri.data(), 3);
    // Setting the same texture, or leaving it and returning before any vertices are added, ends on
    // the state the batch already uses, so all nine vertices (three calls of three) stay in one
    // batch with no draw and no second SetTexture.
    EXPECT_EQ(Counters().drawCalls, 0);
    EXPECT_EQ(m_Batcher->GetVertexCount(), 9u);
    EXPECT_EQ(Counters().setTexture, 1);

    m_Batcher->SetTexture(0, b); // a real change flushes, then sends only the texture
    // Render-state and stage-state counts are sampled before the flush, so the checks below show
    // that the texture change sends the texture and nothing else.
    int renderStates = Counters().setRenderState, stageStates = Counters().setTextureStageState;
    m_Batcher->AddPrimitives(D3DPT_TRIANGLELIST, tri.data(), 3);
    // The flush draws the nine queued vertices as three triangles; the new triangle waits in the
    // next batch.
    EXPECT_EQ(Counters().drawCalls, 1);
    EXPECT_EQ(Counters().lastPrimitiveCount, 3);
    EXPECT_EQ(Counters().setTexture, 2);
    EXPECT_EQ(Counters().setRenderState, renderStates);
    EXPECT_EQ(Counters().setTextureStageState, stageStates);

    m_Batcher->SetBlendMode(BlendAdditive); // DESTBLEND then SRCBLEND
    m_Batcher->AddPrimitives(D3DPT_TRIANGLELIST, tri.data(), 3);
    EXPECT_EQ(Counters().drawCalls, 2);
    // Additive blending changes two render states, so exactly two calls are added, and the flush
    // drew the three waiting vertices as the second draw.
    EXPECT_EQ(Counters().setRenderState, renderStates + 2);
    uint32_t value = 0;
    Device()->GetRenderState(D3DRS_DESTBLEND, &value);
    EXPECT_EQ(value, D3DBLEND_ONE);

    // A line list after triangles flushes even with identical states.
    Vertex line[2] = {MakeVertex(0, 0), MakeVertex(5, 0)};
    m_Batcher->AddPrimitives(D3DPT_LINELIST, line, 2);
    EXPECT_EQ(Counters().drawCalls, 3);
    // The states are identical but the primitive type is new, so the queued triangle is drawn
    // first and the last draw is still a triangle list.
    EXPECT_EQ(Counters().lastPrimitiveType, D3DPT_TRIANGLELIST);
    ASSERT_TRUE(m_Batcher->EndScene());
    // EndScene flushes the two waiting line vertices as one line.
    EXPECT_EQ(Counters().drawCalls, 4);
    EXPECT_EQ(Counters().lastPrimitiveType, D3DPT_LINELIST);
    EXPECT_EQ(Counters().lastPrimitiveCount, 1);
    a->Release();
    b->Release();
}

TEST_F(RenderBatcherTest, FullBufferSplitsBetweenWholePrimitives)
{
    ASSERT_TRUE(m_Batcher->BeginScene());
    Device()->ResetCounters();
    std::vector<Vertex> many = Triangles(7000 / 3 + 1); // 7002 vertices
    // The buffer holds 6000 vertices here: the 7000 input vertices fill it, 6000 are drawn as 2000
    // triangles, and the other 1000 stay queued.
    m_Batcher->AddPrimitives(D3DPT_TRIANGLELIST, many.data(), 7000);
    EXPECT_EQ(Counters().drawCalls, 1);
    EXPECT_EQ(Counters().lastPrimitiveCount, 2000);
    EXPECT_EQ(m_Batcher->GetVertexCount(), 1000u);
    m_Batcher->Flush();

    // 5997 vertices are 1999 whole triangles; six more would reach 6003, so only the first three
    // fit, the full 6000 are drawn as 2000 triangles, and the last three start the next batch.
    m_Batcher->AddPrimitives(D3DPT_TRIANGLELIST, many.data(), 5997);
    Device()->ResetCounters();
    m_Batcher->AddPrimitives(D3DPT_TRIANGLELIST, many.data(), 6);
    EXPECT_EQ(Counters().drawCalls, 1);
    EXPECT_EQ(Counters().lastPrimitiveCount, 2000);
    EXPECT_EQ(m_Batcher->GetVertexCount(), 3u);

    // Lines split between lines: 6001 line vertices leave one line in a new batch.
    m_Batcher->Flush();
    Device()->ResetCounters();
    std::vector<Vertex> lines(6002, MakeVertex(1, 1));
    // 6002 line vertices: 6000 fill the buffer and are drawn as 3000 lines, and the last pair
    // starts a new batch as one line.
    m_Batcher->AddPrimitives(D3DPT_LINELIST, lines.data(), 6002);
    EXPECT_EQ(Counters().lastPrimitiveCount, 3000);
    EXPECT_EQ(m_Batcher->GetVertexCount(), 2u);
    m_Batcher->EndScene();
}

// Strides too large for one piece in the buffer, and unknown primitive types, would never fit: the
// call is ignored instead of looping.
TEST_F(RenderBatcherTest, UnbatchableCallsAreIgnored)
{
    ASSERT_TRUE(m_Batcher->BeginScene());
    Device()->ResetCounters();
    std::vector<uint8_t> bytes(200000 * 3);
    m_Batcher->AddVertices(D3DPT_TRIANGLELIST, bytes.data(), 3, kTLVertexFVF, 200000);
    // A stride of zero and, two lines below, a null vertex pointer are dropped the same way, so
    // nothing is queued and EndScene draws nothing.
    m_Batcher->AddVertices(D3DPT_TRIANGLELIST, bytes.data(), 3, kTLVertexFVF, 0);
    m_Batcher->AddVertices(9, bytes.data(), 3, kTLVertexFVF, 32);
    m_Batcher->AddVertices(D3DPT_TRIANGLELIST, nullptr, 3, kTLVertexFVF, 32);
    EXPECT_EQ(m_Batcher->GetVertexCount(), 0u);
    ASSERT_TRUE(m_Batcher->EndScene());
    EXPECT_EQ(Counters().drawCalls, 0);
}

TEST_F(RenderBatcherTest, FailedQueryCreationWarnsOnceAndIsNotTriedAgain)
{
    // Only the first query creation fails; the batcher must not try again on the next two frames,
    // which the single log line shows.
    GetD3D9Faults().failCreateQuery = 1;
    for (int frame = 0; frame < 3; ++frame)
    {
        ASSERT_TRUE(m_Batcher->BeginScene());
        ASSERT_TRUE(m_Batcher->EndScene());
    }
    EXPECT_FALSE(m_Batcher->GetUseQuery());
    EXPECT_EQ(CountLog("[graphics][2]: Create query failed, result: 8876086a"), 1);
    // Frames are still presented without the query, so the sink sees all three.
    EXPECT_EQ(m_Sink.GetFrameCount(), 3);
}

TEST_F(RenderBatcherTest, FailedPresentWaitsForTheQueryAndBeginSceneFailureIsReported)
{
    // Present fails once and the query reports busy for three polls, yet EndScene still succeeds
    // and the query stays in use after the wait.
    GetD3D9Faults().failPresent = 1;
    GetD3D9Faults().queryBusyPolls = 3;
    ASSERT_TRUE(m_Batcher->BeginScene());
    EXPECT_TRUE(m_Batcher->EndScene());
    EXPECT_EQ(CountLog("[graphics][0]: Present failed, result: 80004005"), 1);
    EXPECT_TRUE(m_Batcher->GetUseQuery());

    // A failed device BeginScene makes the batcher's BeginScene return false and log one line.
    GetD3D9Faults().failBeginScene = 1;
    EXPECT_FALSE(m_Batcher->BeginScene());
    EXPECT_EQ(CountLog("[graphics][0]: Begin scene failed"), 1);
}

TEST_F(RenderBatcherTest, SceneClearsToBlackAndDrawsThroughTheBatch)
{
    CDirect3DTexture9* red = MakeTexture(4, 4, 0xFFFF0000u);
    ASSERT_TRUE(m_Batcher->BeginScene());
    m_Batcher->SetTexture(0, red);
    // Pixel centres lie on whole coordinates, so edges at 1.5 and 5.5 cover pixels 2 through 5 and
    // leave 0 and 6 on the cleared black.
    Vertex quad[6] = {MakeVertex(1.5f, 1.5f, 0, 0), MakeVertex(5.5f, 1.5f, 1, 0),
                      MakeVertex(1.5f, 5.5f, 0, 1), MakeVertex(1.5f, 5.5f, 0, 1),
                      MakeVertex(5.5f, 1.5f, 1, 0), MakeVertex(5.5f, 5.5f, 1, 1)};
    m_Batcher->AddPrimitives(D3DPT_TRIANGLELIST, quad, 6);
    ASSERT_TRUE(m_Batcher->EndScene());
    EXPECT_EQ(m_Sink.GetPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(m_Sink.GetPixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(m_Sink.GetPixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(m_Sink.GetPixel(6, 6), 0xFF000000u);
    red->Release();
}

TEST_F(RenderBatcherTest, RenderTargetSwitchesAndBackBufferReturn)
{
    CDirect3DTexture9* target = nullptr;
    ASSERT_EQ(Device()->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                      &target, nullptr),
              D3D_OK);
    ASSERT_TRUE(m_Batcher->BeginScene());
    m_Batcher->SetRenderTarget(target);
    m_Batcher->SetBlendMode(BlendNone);
    // Corners at -0.5 and 7.5 cover all 64 pixels of the 8x8 target with the vertex colour,
    // written as-is under BlendNone.
    Vertex quad[6] = {MakeVertex(-0.5f, -0.5f, 0, 0, 0x8000FF00u), MakeVertex(7.5f, -0.5f, 0, 0, 0x8000FF00u),
                      MakeVertex(-0.5f, 7.5f, 0, 0, 0x8000FF00u),  MakeVertex(-0.5f, 7.5f, 0, 0, 0x8000FF00u),
                      MakeVertex(7.5f, -0.5f, 0, 0, 0x8000FF00u),  MakeVertex(7.5f, 7.5f, 0, 0, 0x8000FF00u)};
    m_Batcher->AddPrimitives(D3DPT_TRIANGLELIST, quad, 6);
    m_Batcher->SetRenderTarget(nullptr);
    m_Batcher->SetTexture(0, target);
    // The same quad then draws the target onto the back buffer, shifted 10 pixels right, with
    // white vertices and texture coordinates running 0 to 1 across it; the blend mode is still
    // BlendNone.
    for (Vertex& v : quad)
    {
        v.diffuse = 0xFFFFFFFFu;
        v.u = v.x < 0 ? 0.0f : 1.0f;
        v.v = v.y < 0 ? 0.0f : 1.0f;
        v.x += 10;
    }
    m_Batcher->AddPrimitives(D3DPT_TRIANGLELIST, quad, 6);
    ASSERT_TRUE(m_Batcher->EndScene());
    EXPECT_EQ(m_Sink.GetPixel(13, 3), 0xFF00FF00u); // BlendNone kept the alpha 0x80 in the target
    // Pixel (3, 3) stays black because the first quad went only into the target.
    EXPECT_EQ(m_Sink.GetPixel(3, 3), 0xFF000000u);
    target->Release();
}

TEST_F(RenderBatcherTest, ResolutionsKeepLandscapeModesOncePerRefreshRate)
{
    std::vector<D3DDisplayMode> saved = GetAdapterDisplayModes();
    // Two refresh rates of one mode, a mode taller than wide, a 16-bit mode and a square mode;
    // three entries come back.
    SetAdapterDisplayModes({{800, 600, 60, D3DFMT_X8R8G8B8},
                            {800, 600, 75, D3DFMT_X8R8G8B8},
                            {768, 1024, 60, D3DFMT_X8R8G8B8},
                            {640, 480, 60, D3DFMT_R5G6B5},
                            {1024, 1024, 60, D3DFMT_X8R8G8B8}});
    std::vector<Resolution> list(3);
    m_Batcher->EnumerateResolutions(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Width, 800);
    EXPECT_EQ(list[1].Height, 600);
    EXPECT_EQ(list[2].Width, 1024);
    EXPECT_TRUE(list[2].Bpp32);
    // The adapter's original modes are put back so later tests see them.
    SetAdapterDisplayModes(saved);
}

} // namespace
