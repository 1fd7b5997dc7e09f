// What the shell calls on the application: its message handler, the frame, and the few facts it reads
// (product name, window title, whether the renderer is in full screen). The application implements
// it and registers itself as the process-wide client.
#pragma once

#include <string>

namespace ko
{
namespace core
{

class CShellClient
{
public:
    virtual ~CShellClient() {}
    // Handles the shell's current message (GetCurrentMessage), ending in default processing unless
    // it sets the result itself.
    virtual void OnWindowMessage() = 0;
    virtual void Tick() = 0;
    virtual void Render() = 0;
    virtual bool IsRendererFullscreen() const = 0;
    virtual std::u16string GetProduct() const = 0;
    virtual std::u16string GetWindowTitle() const = 0;
};

CShellClient* GetShellClient();
void SetShellClient(CShellClient* client);

} // namespace core
} // namespace ko
