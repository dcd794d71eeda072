// The arrows point down: a planted include that points up is caught with its file and line, in a
// small tree of real files; and the source tree itself has none.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/layout/IncludeRules.h"
#include "tests/support/TempDir.h"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;

// Writes a source file whose include is on line 5, under a comment that names an upward include
// it does not make and a library header in quotes.
void Plant(const fs::path& root, const std::string& file, const std::string& include) {
    fs::create_directories((root / file).parent_path());
    // The stream is a temporary, so the file is flushed and closed when the statement ends and a
    // scan can read it at once. Planting the same path again replaces the file.
    std::ofstream(root / file) << "// Planted by the test. (#include \"apps/CommandLine.h\" is only a word here.)\n"
                               << "#pragma once\n"
                               << "// #include \"desktop/GamePictures.h\"\n"
                               << "#include \"imgui.h\"\n"
                               << "#  include \"" << include << "\"  // the arrow\n"
                               << "#include <vector>\n";
}

TEST(IncludeRules, APlantedIncludeIsCaughtOnlyWhereItPointsUp) {
    // The upward column is the expected verdict. Files under tests, bench, fuzz and apps expect
    // false whatever they include, since those folders have no rule.
    struct Case {
        const char* file;
        const char* include;
        bool upward;
    } cases[] = {
        {"platform/engine/Scene.cpp", "platform/engine/Math.h", false},
        {"platform/engine/Scene.cpp", "platform/prefs/Store.h", true},
        {"platform/engine/Scene.cpp", "platform/sdl/render/Draw.h", true},
        {"platform/prefs/Store.cpp", "platform/engine/Log.h", false},
        {"platform/prefs/Store.cpp", "services/GPGSIds.h", true},
        {"platform/sdl/render/Draw.cpp", "platform/sdl/art/Art.h", false},
        {"platform/sdl/render/Draw.cpp", "table/Catalogue.h", true},
        {"platform/sdl/render/Draw.cpp", "desktop/GamePictures.h", true},
        {"platform/sdl/art/Art.cpp", "../../../table/Catalogue.h", true},  // from the file's own folder
        {"platform/sdl/art/Art.cpp", "Art.h", false},
        {"table/Deal.cpp", "flow/Score.h", false},
        {"table/Deal.cpp", "platform/prefs/Store.h", false},
        {"table/Deal.cpp", "platform/sdl/render/Draw.h", true},
        {"services/Setup.cpp", "desktop/GamePictures.h", true},
        {"front/Title.cpp", "apps/CommandLine.h", true},
        {"flow/Turn.cpp", "sim/AutoPlayer.h", true},
        {"online/Calls.cpp", "server/Rooms.h", true},
        {"effects/Shadow.cpp", "tests/support/TempDir.h", true},
        {"dialogs/Kinds.cpp", "online/Calls.h", false},
        {"sim/AutoPlayer.cpp", "table/GameManager.h", false},
        {"sim/AutoPlayer.cpp", "platform/engine/Engine.h", false},
        {"sim/AutoPlayer.cpp", "desktop/GamePictures.h", true},
        {"sim/AutoPlayer.cpp", "apps/CommandLine.h", true},
        {"desktop/Pictures.cpp", "sim/AutoPlayer.h", false},
        {"desktop/Pictures.cpp", "platform/sdl/render/Draw.h", false},
        {"desktop/screens/Panel.cpp", "services/GPGSManager.h", false},
        {"desktop/screens/Panel.cpp", "apps/CommandLine.h", true},
        {"tests/desktop/PicturesTests.cpp", "apps/CommandLine.h", false},
        {"bench/Render.cpp", "desktop/GamePictures.h", false},
        {"fuzz/Payload.cpp", "services/SavedPayload.h", false},
        {"apps/pelmora.cpp", "desktop/DesktopServices.h", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " includes " + c.include);
        // A new tree for each case, so the one arrow found can only come from the file planted for
        // it.
        TempDir tree;
        Plant(tree.Path(), c.file, c.include);
        // Without this file, "Art.h" would be read from the top of the tree, name no folder there
        // and be dropped, and its case would pass without testing the lookup beside the file. Its
        // own include is an allowed one and adds nothing to the upward list.
        Plant(tree.Path(), "platform/sdl/art/Art.h", "platform/engine/Math.h");  // the one "Art.h" names
        const IncludeScan scan = ScanIncludes(tree.Path());
        if (!c.upward) {
            // The message is built only when the check fails, so front() is not called on an empty
            // list.
            EXPECT_TRUE(scan.upward.empty()) << Describe(scan.upward.front());
            continue;
        }
        // Stops the test on any other count, because front() below needs an entry.
        ASSERT_EQ(scan.upward.size(), 1u);
        const UpwardInclude& arrow = scan.upward.front();
        EXPECT_EQ(arrow.file, c.file);
        EXPECT_EQ(arrow.line, 5);
        EXPECT_EQ(arrow.include, c.include);
        // Searching backwards from position 0 can match only there, so this tests for a prefix.
        // The rule's wording after it is left open.
        EXPECT_EQ(Describe(arrow).rfind(std::string(c.file) + ":5: includes \"" + c.include + "\"; ", 0), 0u)
            << Describe(arrow);
    }
}

TEST(IncludeRules, EveryUpwardIncludeOfATreeIsListedByFileAndLine) {
    TempDir tree;
    // Planted before the platform files but expected last, which shows that the result is sorted.
    Plant(tree.Path(), "table/Deal.cpp", "desktop/GamePictures.h");
    Plant(tree.Path(), "platform/engine/Scene.h", "table/Card.h");
    // An allowed include: it raises both totals but not the upward list.
    Plant(tree.Path(), "platform/engine/Math.h", "platform/engine/Clock.h");
    std::ofstream(tree / "platform/engine/Scene.h", std::ios::app) << "#include \"platform/sdl/window/Window.h\"\n";
    Plant(tree.Path(), "build/table/Deal.cpp", "desktop/GamePictures.h");  // a build folder is not read
    Plant(tree.Path(), "docs/Example.cpp", "desktop/GamePictures.h");
    const IncludeScan scan = ScanIncludes(tree.Path());
    ASSERT_EQ(scan.upward.size(), 3u);
    // The first 26 characters are the path (23) and ":5:" (3).
    EXPECT_EQ(Describe(scan.upward[0]).substr(0, 26), "platform/engine/Scene.h:5:");
    EXPECT_EQ(Describe(scan.upward[1]).substr(0, 26), "platform/engine/Scene.h:7:");
    EXPECT_EQ(Describe(scan.upward[2]).substr(0, 17), "table/Deal.cpp:5:");
    EXPECT_EQ(scan.upward[2].rule, "the game (table/) includes only the game's folders and platform/ but platform/sdl");
    // Deal.cpp, Scene.h and Math.h; the copies under build/ and docs/ are not counted.
    EXPECT_EQ(scan.files, 3);
    // Two from Scene.h and one each from Deal.cpp and Math.h. The "imgui.h" line in each file is
    // no arrow.
    EXPECT_EQ(scan.includes, 4);
}

TEST(IncludeRules, TheSourceTreeHasNoUpwardInclude) {
    const IncludeScan scan = ScanIncludes(PELMORA_SOURCE_DIR);
    // ADD_FAILURE does not end the test, so one run lists every upward include.
    for (const UpwardInclude& arrow : scan.upward) ADD_FAILURE() << Describe(arrow);
    // The scan read the tree: the game, the platform and the desktop parts are all there.
    EXPECT_GT(scan.files, 100);
    // An empty scan would also find no upward include, so these floors make sure there was
    // something to judge. They are lower bounds, so the tree can grow without touching them.
    EXPECT_GT(scan.includes, 250);
}

}  // namespace
}  // namespace pelmora::testing
