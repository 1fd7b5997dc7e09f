/*
 * Keeps the process-wide shell client in one pointer: null until set, replaced by each
 * SetShellClient, never owned.
 */
#include "core/app/ShellClient.h"

namespace ko
{
namespace core
{

namespace
{
CShellClient* g_ShellClient = nullptr;
}

CShellClient* GetShellClient()
{
    return g_ShellClient;
}

void SetShellClient(CShellClient* client)
{
    g_ShellClient = client;
}

} // namespace core
} // namespace ko
