// Recording stand-ins for what the application calls above the core: a renderer, the media and
// manager services, a widget manager and windows. Every call lands in one shared journal, so a test
// can check the order of a whole frame.
#pragma once

#include "core/app/AppServices.h"
#include "core/app/MainWindow.h"
#include "core/app/WidgetManagerBase.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ko::test
{

// Shared, ordered record of calls from every recorder. Tests compare its lines or count exact
// matches.
struct Journal
{
    std::vector<std::string> lines;
    void Add(const std::string& line) { lines.push_back(line); }
    // Counts the lines equal to the whole text given, not the lines that merely contain it.
    size_t Count(const std::string& line) const
    {
        size_t n = 0;
        for (const auto& l : lines) n += l == line;
        return n;
    }
    void Clear() { lines.clear(); }
};

// Formats up to four numbers, all passed as double, so the format must use double conversions such
// as %g. Ints and bools convert on the way in: w 800, h 600 and fs true give
// CreateOrReset(800,600,1). Output past 159 characters is cut.
inline std::string Fmt(const char* format, double a = 0, double b = 0, double c = 0, double d = 0)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b, c, d);
    return buf;
}

class RecordingRenderer : public core::IRenderer
{
public:
    explicit RecordingRenderer(Journal& journal) : m_Journal(journal) {}

    // Records the call, then answers beginSceneResult, so a test can make a frame's scene fail to
    // begin.
    bool BeginScene() override
    {
        m_Journal.Add("BeginScene");
        return beginSceneResult;
    }
    bool EndScene() override
    {
        m_Journal.Add("EndScene");
        return true;
    }
    void RenderFilledPoly4(const misc::Poly4& p, const graphics::Color& c) override
    {
        char buf[200];
        // Logs the rectangle as corner 0 followed by its width and height, taken as corner 2 minus
        // corner 0, then the color as eight hex digits of ARGB.
        std::snprintf(buf, sizeof buf, "Fill(%.3f,%.3f,%.3f,%.3f,%08X)", p.points[0].x, p.points[0].y,
                      p.points[2].x - p.points[0].x, p.points[2].y - p.points[0].y, c.ToARGB());
        m_Journal.Add(buf);
    }
    void EnumerateResolutions() override { m_Journal.Add("EnumerateResolutions"); }
    void GetAvailableResolutions(std::vector<graphics::Resolution>& list) const override { list = modes; }
    // Records the requested mode and keeps it, so the getters below report whatever was last set.
    bool InitWindow(bool fs, bool b32, int w, int h) override
    {
        char buf[96];
        std::snprintf(buf, sizeof buf, "InitWindow(%d,%d,%d,%d)", fs, b32, w, h);
        m_Journal.Add(buf);
        fullscreen = fs;
        bpp32 = b32;
        width = w;
        height = h;
        return true;
    }
    void ReleaseResources(bool beforeReset) override
    {
        m_Journal.Add(beforeReset ? "ReleaseResources(1)" : "ReleaseResources(0)");
    }
    void SetSourceResolution(int w, int h) override { source = misc::IntVector(w, h); }
    misc::IntVector GetSourceResolution() const override { return source; }
    misc::FloatRect GetActiveRect() const override { return active; }
    misc::FloatVector GetScale() const override { return scale; }
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    bool IsFullscreen() const override { return fullscreen; }
    bool Is32BPP() const override { return bpp32; }

    // These are public so a test can set what BeginScene, the resolution list and the getters
    // return.
    bool beginSceneResult = true;
    std::vector<graphics::Resolution> modes;
    misc::IntVector source{1024, 768};
    misc::FloatRect active;
    misc::FloatVector scale{1.0f, 1.0f};
    int width = 0;
    int height = 0;
    bool fullscreen = false;
    bool bpp32 = false;

private:
    Journal& m_Journal;
};

// Device, managers, media, Lua collector, cursor and widget registry in one recorder.
class RecordingServices : public core::IGraphicsDevice,
                          public core::ITextureManager,
                          public core::IAudioManager,
                          public core::IVideoPlayback,
                          public core::IFlashMovies,
                          public core::ILuaCollector,
                          public core::IWidgetRegistry
{
public:
    explicit RecordingServices(Journal& journal) : m_Journal(journal), m_Cursor(journal) {}

    // Points every service slot at this one object, except the cursor slot, which points at the
    // member cursor.
    core::AppServices All()
    {
        core::AppServices s;
        s.device = this;
        s.textures = this;
        s.audio = this;
        s.video = this;
        s.flash = this;
        s.lua = this;
        s.cursor = &m_Cursor;
        s.widgets = this;
        return s;
    }

    bool CreateOrReset(platform::HWND, int w, int h, bool fs) override
    {
        // Each argument passes through Fmt as a double, and %g prints whole numbers without
        // decimals.
        m_Journal.Add(Fmt("Device.CreateOrReset(%g,%g,%g)", w, h, fs));
        return true;
    }
    void SetAllOnDemand(bool onDemand) override { m_Journal.Add(Fmt("SetAllOnDemand(%g)", onDemand)); }
    void UpdatePreloading() override { m_Journal.Add("Textures.UpdatePreloading"); }
    void Update() override { m_Journal.Add("Audio.Update"); }
    void PauseAll(bool pause) override { m_Journal.Add(Fmt("PauseAll(%g)", pause)); }
    void PauseActiveVideo() override { m_Journal.Add("PauseActiveVideo"); }
    void ResumeActiveVideo() override { m_Journal.Add("ResumeActiveVideo"); }
    void CollectGarbageStep() override { m_Journal.Add("Lua.CollectGarbageStep"); }
    void RegisterStandardWidgets() override { m_Journal.Add("RegisterStandardWidgets"); }

private:
    // Its Update would clash with the audio manager's, so the cursor manager is a member of its own.
    class Cursor : public core::ICursorManager
    {
    public:
        explicit Cursor(Journal& journal) : m_Journal(journal) {}
        void Update() override { m_Journal.Add("Cursor.Update"); }
        void OnSetCursor() override { m_Journal.Add("Cursor.OnSetCursor"); }
        void Draw(core::IRenderer&) override { m_Journal.Add("Cursor.Draw"); }

    private:
        Journal& m_Journal;
    };

    Journal& m_Journal;
    Cursor m_Cursor;
};

class RecordingWidgetManager : public core::CWidgetManagerBase
{
public:
    explicit RecordingWidgetManager(Journal& journal) : m_Journal(journal) {}
    void TranslateInput(platform::HWND, platform::UINT message, platform::WPARAM, platform::LPARAM) override
    {
        char buf[48];
        // Records only the message number, as at least four hex digits: message 513 logs as
        // 0x0201.
        std::snprintf(buf, sizeof buf, "GUI.HandleMessage(0x%04X)", message);
        m_Journal.Add(buf);
    }
    void ReleaseMouseCapture() override
    {
        // Records the call first, then lets the base class carry out its own release.
        m_Journal.Add("GUI.ReleaseMouseCapture");
        core::CWidgetManagerBase::ReleaseMouseCapture();
    }

private:
    Journal& m_Journal;
};

class RecordingWindow : public core::IMainWindow
{
public:
    RecordingWindow(Journal& journal, std::string name) : m_Journal(journal), m_Name(std::move(name)) {}

    void AddWindowRef() override { ++refs; }
    // Deletes itself when the count falls to zero. A window must therefore be made with new, and
    // each release must follow an AddWindowRef.
    void ReleaseWindowRef() override
    {
        if (--refs == 0) delete this;
    }
    void OnOpen() override { m_Journal.Add(m_Name + ".OnOpen"); }
    bool OnClose() override
    {
        // Records the call and answers closeResult, so a test can make a window refuse to close.
        m_Journal.Add(m_Name + ".OnClose");
        return closeResult;
    }
    uint32_t GetFlags() const override { return flags; }
    void Update() override { m_Journal.Add(m_Name + ".Update"); }
    void Draw(core::IRenderer&) override { m_Journal.Add(m_Name + ".Draw"); }
    core::IMainWindow* GetChildMainWindow() const override { return child.get(); }

    int refs = 0;
    uint32_t flags = 0;
    bool closeResult = true;
    // The child window handed out by GetChildMainWindow; it is empty unless a test sets it.
    core::MainWindowPtr child;

private:
    Journal& m_Journal;
    std::string m_Name;
};

} // namespace ko::test
