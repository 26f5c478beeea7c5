// Facts of the shared headers that hosts built with other compilers rely on, checked by each
// compiler that builds the project.
#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelKernelHost.h"
#include "IVarnelLoaderPlugin.h"
#include "LoaderPluginFactory.h"

static_assert(sizeof(HRESULT) == 4, "HRESULT is 32 bits");
static_assert(static_cast<HRESULT>(-1) < 0, "HRESULT is signed");
static_assert(S_OK == 0, "S_OK");
static_assert(E_NOTIMPL == static_cast<HRESULT>(0x80004001u) && E_NOTIMPL < 0, "E_NOTIMPL");
static_assert(E_NOINTERFACE == static_cast<HRESULT>(0x80004002u), "E_NOINTERFACE");
static_assert(E_POINTER == static_cast<HRESULT>(0x80004003u), "E_POINTER");
static_assert(sizeof(PluginEvent) == 4, "PluginEvent is 32 bits");

// Each interface is one pointer to its table and nothing else.
static_assert(sizeof(IVarnelLoaderPlugin) == sizeof(void*), "no data in the plug-in interface");
static_assert(sizeof(IVarnelKernelHost) == sizeof(void*), "no data in the host interface");
static_assert(sizeof(IVarnelHostOs) == sizeof(void*), "no data in the OS services interface");
static_assert(sizeof(IVarnelHostConsole) == sizeof(void*), "no data in the console interface");
