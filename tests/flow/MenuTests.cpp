// The table's own buttons: the rules over the table, and not while a question is open.
#include <gtest/gtest.h>

#include "dialogs/DialogManager.h"
#include "front/LoginRoom.h"
#include "platform/engine/Presentation.h"
#include "tests/support/TableFixture.h"

namespace pelmora::testing {
namespace {

class TableMenu : public TableFixture {
protected:
    void TearDown() override {
        LoginRoom::SetHelpHandler({});
        TableFixture::TearDown();
    }
};

TEST_F(TableMenu, HelpOpensTheRulesUnlessAQuestionIsOpen) {
    int shown = 0;
    LoginRoom::SetHelpHandler([&shown] { ++shown; });
    EnterTable();
    GameObject* help = engine->Find("Canvas/GameArea/BT_GameHelp");
    ASSERT_NE(help, nullptr);
    Button* button = help->GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->caption, "Help");
    button->onClick();
    EXPECT_EQ(shown, 1);
    // With the table's leave question open, the question comes first.
    gm->BT_GameMenu();
    ASSERT_TRUE(RunUntil([] { return DialogManager::Instance().CurrentDialog() != nullptr; }));
    button->onClick();
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace pelmora::testing
