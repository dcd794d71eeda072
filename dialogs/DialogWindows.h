#pragma once
// The dialog windows of a screen. Under `canvas` one object per requested kind, named
// "DialogAlert", "DialogConfirm", "DialogSelect", "DialogKukjin", "DialogGo", "DialogInfo",
// "DialogLang" and "DialogRanking", each carrying its controller. The controller's window is the
// child "Window" (hidden until a record is shown), centred on the table at (0, 0, -1) from the
// canvas, with an Image background and:
//   "Title", "Message"                    text labels (Ranking: "Title", "ScoreMsg", "Rankings")
//   "OK" and, on the kinds with Cancel, "Cancel"   buttons calling OnClickOK / OnClickCancel;
//                                         the Go window's captions read "Go" and "Stop"
//   "Card1", "Card2"                      Select only: the two card pictures the table fills
// Controllers register with DialogManager when the screen starts (the first frame).
#include <initializer_list>

#include "dialogs/DialogData.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace pelmora {

void BuildDialogWindows(Engine& engine, GameObject* canvas, std::initializer_list<DialogType> kinds);

}  // namespace pelmora
