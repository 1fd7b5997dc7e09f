// One display mode of the adapter. The type is declared with the application's services, which list the
// modes through the renderer interface.
#pragma once

#include "core/app/AppServices.h"
