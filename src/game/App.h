// The game's application object: installs the window shell, paces the frame and prepares the game's
// own start-up over the framework's application.
#pragma once

#include "core/Application.h"
#include "core/StandaloneApplicationWindows.h"

#include <memory>
#include <string>

namespace game
{

class CApp : public ko::core::CApplication
{
public:
    CApp();
    ~CApp() override;

    bool Init() override;
    void OnClose() override;

    // The folder the game runs from, recorded by the entry point.
    void SetWorkingFolder(const std::u16string& folder) { m_WorkingFolder = folder; }
    const std::u16string& GetWorkingFolder() const { return m_WorkingFolder; }

private:
    std::unique_ptr<ko::core::CStandaloneApplicationWindows> m_Shell;
    std::u16string m_WorkingFolder;
};

} // namespace game
