/*
 * Holds one process-wide plugin pointer without owning it; installing another simply replaces the
 * first.
 */
#include "platform/speech/HostPlugin.h"

namespace pelmora {
namespace {
HostPlugin* g_plugin = nullptr;
}
HostPlugin* HostPluginInstance() { return g_plugin; }
void InstallHostPlugin(HostPlugin* plugin) { g_plugin = plugin; }
std::string HostCurrentActivity() { return "PelmoraActivity"; }
}  // namespace pelmora
