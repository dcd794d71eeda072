#pragma once
// The title screen's settings that depend on where the app is published: the version page's
// host, the store's package id, the web page of a store package and the two test devices whose
// log output is switched on. The app fills them from its settings file before the title screen
// opens.
#include <array>
#include <string>

namespace pelmora {

struct TitleSettings {
    std::string versionPageHost = "127.0.0.1";
    std::string storePackageId = "com.krelvo.pelmora";
    // Where the desktop opens the update offer's store address: this text followed by the package
    // id (e.g. "https://store.example.test/apps/details?id="). Empty: the store address opens
    // nothing, as the desktop game is published on no store by default.
    std::string storeWebPage;
    std::array<std::string, 2> testDeviceIds;  // empty entries match no device
};

TitleSettings& GetTitleSettings();

}  // namespace pelmora
