// The native module of each colour, loaded with dlopen and driven only through its factory.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <new>
#include <ostream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "ExpectedColour.h"
#include "LoaderPlugin.h"
#include "LoaderPluginFactory.h"
#include "LoaderPluginProbe.h"
#include "RecordingHost.h"

namespace {
bool g_exhaustMemory = false;
}

// The module allocates through the replaceable nothrow operator new, so this program's definition
// is the one it uses, and a test can make memory run out. Plug-in objects are never freed while
// their module is loaded, by design, so the leak checker is told to leave them be.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_exhaustMemory) {
        return nullptr;
    }
    void* storage = nullptr;
    try {
        storage = ::operator new(size);
    } catch (...) {
        return nullptr;
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(storage);
#endif
    return storage;
}

namespace {

struct ModuleCase {
    const char* colour;
    const char* path;
};

// The module of each colour of the colour table, as this build tree builds it.
const ModuleCase kModules[] = {
#include "TestModules.inc"
};

void PrintTo(const ModuleCase& module, std::ostream* out) { *out << module.colour; }

class LoadedModule : public testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override {
        handle_ = dlopen(GetParam().path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        factory_ = reinterpret_cast<LoaderPluginFactoryFunction>(dlsym(handle_, "LoaderPluginFactory"));
        ASSERT_NE(factory_, nullptr) << dlerror();
    }
    void TearDown() override {
        g_exhaustMemory = false;
        if (handle_ != nullptr) {
            // Unloading ends every plug-in object of the module; none is used afterwards.
            EXPECT_EQ(dlclose(handle_), 0);
        }
    }

    void* handle_ = nullptr;
    LoaderPluginFactoryFunction factory_ = nullptr;
};

TEST_P(LoadedModule, FactoryGivesDistinctUninitialisedObjects) {
    IVarnelLoaderPlugin* first = factory_();
    IVarnelLoaderPlugin* second = factory_();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    for (IVarnelLoaderPlugin* plugin : {first, second}) {
        const LoaderPlugin& object = *static_cast<LoaderPlugin*>(plugin);
        EXPECT_EQ(LoaderPluginProbe::HostOs(object), nullptr);
        EXPECT_EQ(LoaderPluginProbe::HostConsole(object), nullptr);
    }
}

TEST_P(LoadedModule, ObjectFromTheFactoryLightsTheLedOfItsColour) {
    const ExpectedColour* colour = FindExpectedColour(GetParam().colour);
    ASSERT_NE(colour, nullptr) << "the colour table has no colour " << GetParam().colour;
    IVarnelLoaderPlugin* plugin = factory_();
    ASSERT_NE(plugin, nullptr);
    RecordingHost host;
    ExpectStart(host, &host.os, &host.console, colour->text, colour->states);
    EXPECT_EQ(plugin->OnInitialize(&host.kernel, nullptr), S_OK);
    EXPECT_EQ(plugin->OnFrameMove(), E_NOTIMPL);
    EXPECT_EQ(plugin->OnRender(), E_NOTIMPL);
    EXPECT_EQ(plugin->OnNotify(PluginEventTitleLaunch, nullptr), E_NOTIMPL);
}

TEST_P(LoadedModule, FactoryReturnsNullWhenMemoryIsExhausted) {
    g_exhaustMemory = true;
    EXPECT_EQ(factory_(), nullptr);
    g_exhaustMemory = false;
    EXPECT_NE(factory_(), nullptr);
}

TEST_P(LoadedModule, ExportsTheFactoryAndTheClassesButNoHelpers) {
    EXPECT_NE(dlsym(handle_, "_ZTV12LoaderPlugin"), nullptr);
    EXPECT_NE(dlsym(handle_, "_ZTV19IVarnelLoaderPlugin"), nullptr);
    EXPECT_NE(dlsym(handle_, "_ZN12LoaderPlugin17WriteSMCLEDStatesEj"), nullptr);
    EXPECT_EQ(dlsym(handle_, "_Z20AllocateModuleMemorym"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Colours, LoadedModule, testing::ValuesIn(kModules),
                         [](const testing::TestParamInfo<ModuleCase>& info) { return info.param.colour; });

}  // namespace
