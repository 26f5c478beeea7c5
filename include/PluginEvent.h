// PluginEvent: the kind of a notification that the host sends to a plug-in through OnNotify.
//
// Defined by: the host. A plug-in must accept every value, including values that this list does
// not name yet: later hosts may add events. The type is 32 bits wide on every compiler, so it
// crosses the module boundary as one stack slot.
#ifndef VARNEL_PLUGIN_EVENT_H
#define VARNEL_PLUGIN_EVENT_H

#include <stdint.h>

enum PluginEvent : int32_t {
    PluginEventNone = 0,  // No event; the data pointer is null.
    PluginEventTitleLaunch = 1,  // A title is about to start.
    PluginEventTitleExit = 2,  // The running title is about to end.
    PluginEventSystemUiShown = 3,  // The system's own user interface came to the front.
    PluginEventSystemUiHidden = 4,  // The system's own user interface went away.
    PluginEventShutdown = 5,  // The console is about to power down or restart.
};

static_assert(sizeof(PluginEvent) == 4, "PluginEvent must be 32 bits wide");

#endif  // VARNEL_PLUGIN_EVENT_H
