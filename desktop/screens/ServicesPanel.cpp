/*
 * Shows a development panel in an ImGui context of its own, whose controls call the methods of a
 * GPGSUILayer and display the state of the GPGSManager. Handle feeds events to ImGui, and Draw
 * builds the whole panel anew each frame. Most buttons only queue their work through Do, and Draw
 * runs the queue after the frame is rendered. Wherever the context is switched, the one current
 * before is put back, so other ImGui users are undisturbed. Log lines arrive through a listener
 * into a shared book, guarded by a mutex, that the log pane reads.
 */
#include "desktop/screens/ServicesPanel.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <utility>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"
#include "platform/sdl/render/TextRenderer.h"
#include "services/GPGSIds.h"
#include "services/GPGSUILayer.h"

namespace pelmora::sdl {
namespace {

// The game's palette on ImGui's dark style: the dialogs' navy, the widgets' greys, the gold accent.
void GameStyle(float scale) {
    // Resets every colour, so it has to come before the palette below.
    ImGui::StyleColorsDark();
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowRounding = 0;
    s.FrameRounding = 2;
    s.WindowBorderSize = 1;
    s.FramePadding = ImVec2(8, 5);
    s.ItemSpacing = ImVec2(8, 6);
    // Multiplies the sizes already in the style, so the roundings and paddings above must be set
    // first.
    s.ScaleAllSizes(scale);
    ImVec4* c = s.Colors;
    const ImVec4 navy(0.08f, 0.10f, 0.16f, 0.97f), edge(0.33f, 0.35f, 0.41f, 1);
    const ImVec4 gold(1.0f, 0.83f, 0.18f, 1), grey(0.42f, 0.42f, 0.45f, 1), light(0.55f, 0.55f, 0.57f, 1);
    c[ImGuiCol_WindowBg] = navy;
    c[ImGuiCol_ChildBg] = ImVec4(0.05f, 0.06f, 0.10f, 0.9f);
    c[ImGuiCol_Border] = edge;
    c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = c[ImGuiCol_TitleBgCollapsed] = ImVec4(0.12f, 0.14f, 0.21f, 1);
    c[ImGuiCol_Button] = grey;
    c[ImGuiCol_ButtonHovered] = light;
    c[ImGuiCol_ButtonActive] = ImVec4(0.32f, 0.32f, 0.34f, 1);
    c[ImGuiCol_FrameBg] = ImVec4(0.10f, 0.11f, 0.13f, 0.92f);
    c[ImGuiCol_FrameBgHovered] = ImVec4(0.16f, 0.17f, 0.20f, 1);
    c[ImGuiCol_FrameBgActive] = ImVec4(0.20f, 0.21f, 0.25f, 1);
    c[ImGuiCol_Header] = ImVec4(0.25f, 0.30f, 0.36f, 1);
    c[ImGuiCol_HeaderHovered] = ImVec4(0.30f, 0.35f, 0.42f, 1);
    c[ImGuiCol_HeaderActive] = ImVec4(0.34f, 0.40f, 0.48f, 1);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_SliderGrab] = c[ImGuiCol_SliderGrabActive] = gold;
    c[ImGuiCol_TextSelectedBg] = ImVec4(1.0f, 0.83f, 0.18f, 0.35f);
    c[ImGuiCol_Separator] = edge;
    c[ImGuiCol_NavHighlight] = gold;
}

const ImVec4 kGold(1.0f, 0.83f, 0.18f, 1);
const ImVec4 kMuted(0.62f, 0.65f, 0.70f, 1);

// Keeps the message window's field at its limit while it is being typed in.
int LimitChars(ImGuiInputTextCallbackData* data) {
    std::size_t limit = *static_cast<std::size_t*>(data->UserData);
    std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    if (Utf8Chars(text) > limit) {
        // ImGui counts bytes here, not characters, so the kept prefix is measured in bytes and the
        // rest deleted. The cut falls between characters.
        int keep = static_cast<int>(Utf8Prefix(text, limit).size());
        data->DeleteChars(keep, data->BufTextLen - keep);
    }
    return 0;
}

// A rule across the panel. (ImGui's separator is a quad one pixel high, which the software
// renderer's triangles drop in part.)
void Rule() {
    ImVec2 at = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    // A 16 pixel font gives 2 pixels and a 32 pixel font 4; it never gets thinner than 2.
    float h = std::max(2.f, ImGui::GetFontSize() / 8);
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + w, at.y + h), ImGui::GetColorU32(ImGuiCol_Separator));
    // Drawing into the list does not move the layout cursor. The dummy item takes up the rule's
    // space, or the next item would lie on top of it.
    ImGui::Dummy(ImVec2(w, h));
}

// Objects of the panel's layout, under the root.
GameObject* Child(Engine& engine, GameObject* parent, const char* name) { return engine.CreateObject(name, parent); }

}  // namespace

GPGSUILayer* BuildServicesPanelObjects(Engine& engine) {
    GameObject* root = engine.CreateObject("ServicesPanel");
    engine.KeepAcrossScreens(root);
    root->SetActive(false);
    auto* layer = root->AddComponent<GPGSUILayer>();
    layer->LoginBTN = Child(engine, root, "LoginBTN")->AddComponent<pelmora::Button>();
    layer->LoginBTN->caption = "Login";
    layer->LogoutBTN = Child(engine, root, "LogoutBTN")->AddComponent<pelmora::Button>();
    layer->LogoutBTN->caption = "Logout";
    layer->UserInfoLabel = Child(engine, root, "UserInfo")->AddComponent<TextLabel>();
    layer->LeaderBoardTrans = Child(engine, root, "LeaderBoard");
    layer->Score1Input = Child(engine, layer->LeaderBoardTrans, "Score1")->AddComponent<InputField>();
    layer->Score2Input = Child(engine, layer->LeaderBoardTrans, "Score2")->AddComponent<InputField>();
    layer->AchievementTrans = Child(engine, root, "Achievement");
    layer->AchievementInput = Child(engine, layer->AchievementTrans, "Progress")->AddComponent<InputField>();
    layer->CloudSaveNLoadTrans = Child(engine, root, "CloudSaveNLoad");
    // The same call as the Leaderboard page button makes. It comes after the three page objects
    // have been assigned to the layer.
    layer->_On_ShowLayer_LeardBoard();
    // The layer is returned even without a manager; it is then simply not linked to one.
    if (GPGSManager* g = GPGSManager::GetI()) {
        g->LinkGPGSUILayer = layer;
        g->UpdateLoginBTN();
    }
    return layer;
}

ServicesPanel::ServicesPanel(SDL_Window* window, SDL_Renderer* renderer, GPGSUILayer& layer)
    : window_(window), renderer_(renderer), layer_(layer), log_(std::make_shared<LogBook>()) {
    // The listener holds the book weakly and never the panel itself, so a call that arrives while
    // the panel is being destroyed finds either a live book or none.
    std::weak_ptr<LogBook> book = log_;
    logListener_ = Log::AddListener([book](Log::Level level, std::string_view text) {
        auto b = book.lock();
        if (!b) return;
        // LogPane reads this two-character prefix back to choose the line's colour, so the two
        // must change together.
        std::string line = level == Log::Level::Error ? "E " : level == Log::Level::Warning ? "W " : "  ";
        line += text;
        std::lock_guard lock(b->mutex);
        b->lines.push_back(std::move(line));
        while (b->lines.size() > kLogLines) b->lines.pop_front();
        b->added = true;
    });

    IMGUI_CHECKVERSION();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    // Made current explicitly, since the style, the fonts and both backends below act on whatever
    // context is current.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // a development panel leaves no files behind
    io.LogFilename = nullptr;
    int w = 1280, h = 720;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    // The layout is meant for 760 pixels of height: 1080 gives a scale of about 1.42, 600 stays at
    // 1, and nothing exceeds 2.
    float scale = std::clamp(static_cast<float>(h) / 760.f, 1.0f, 2.0f);
    GameStyle(scale);
    // The game's own face, with the Korean letters (player names, Korean log lines).
    std::string font = TextRenderer::FindFont(false);
    // With no font path, or no font from it, ImGui's built-in face is used.
    if (font.empty() || !io.Fonts->AddFontFromFileTTF(font.c_str(), 16.f * scale, nullptr, io.Fonts->GetGlyphRangesKorean()))
        io.Fonts->AddFontDefault();
    ImGui_ImplSDL2_InitForSDLRenderer(window_);
    ImGui_ImplSDLRenderer_Init(renderer_);
    // If no context was current before, this one stays current.
    ImGui::SetCurrentContext(previous ? previous : context_);
}

ServicesPanel::~ServicesPanel() {
    // The listener goes first, so that log lines written during the shutdown below are no longer
    // collected.
    Log::RemoveListener(logListener_);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    // Both backends keep their data in the current context, so they are shut down while it is
    // current and before it is destroyed.
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context_);
    // When this context was itself the current one, it no longer exists and must not be made
    // current again.
    ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
    // ImGui's SDL backend frees the cursors it made, so the pointer goes back to SDL's default
    // one.
    SDL_SetCursor(SDL_GetDefaultCursor());
}

bool ServicesPanel::TakesText() const {
    if (done_) return false;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    bool want = ImGui::GetIO().WantTextInput;
    ImGui::SetCurrentContext(previous);
    return want;
}

// The rectangle of the item Remember last saw active; it keeps its value while nothing is active.
SDL_Rect ServicesPanel::TextRect(const ScreenFrame&) const { return activeField_; }

std::optional<SDL_Rect> ServicesPanel::ControlRect(std::string_view label) const {
    // Holds the controls of the last frame drawn. One on a page not shown then, or in a collapsed
    // window, is not found.
    auto it = controls_.find(label);
    if (it == controls_.end()) return std::nullopt;
    return it->second;
}

std::deque<std::string> ServicesPanel::LogLines() const {
    // Returns a copy made under the lock, so the caller can walk it while new lines arrive.
    std::lock_guard lock(log_->mutex);
    return log_->lines;
}

void ServicesPanel::Handle(const SDL_Event& e, const ScreenFrame&) {
    if (done_) return;
    // Auto-repeat is ignored, so holding the key down does not close the panel; only a fresh press
    // does.
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == kToggleKey && e.key.repeat == 0) {
        done_ = true;
        return;
    }
    switch (e.type) {
        case SDL_MOUSEMOTION:
            mouse_ = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            mouseKnown_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            mouse_ = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            mouseKnown_ = true;
            break;
        case SDL_WINDOWEVENT:
            // Outside the window the stored position is stale, so Draw stops imposing it until the
            // next mouse event.
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) mouseKnown_ = false;
            break;
        default: break;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    ImGui_ImplSDL2_ProcessEvent(&e);
    ImGui::SetCurrentContext(previous);
}

void ServicesPanel::Draw(Painter&, const ScreenFrame&) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The mouse where the window's events put it (the platform layer reads the system's pointer,
    // which events put into the queue by a program do not move).
    if (mouseKnown_) ImGui::GetIO().MousePos = ImVec2(mouse_.x, mouse_.y);
    ImGui::NewFrame();
    // Emptied before Build, so that a control no longer drawn loses its rectangle.
    controls_.clear();
    Build();
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    // Restored before the queued actions run, as they may draw frames with another context.
    ImGui::SetCurrentContext(previous);
    // The buttons' work runs once the frame is drawn: it may bring up a screen of its own (the
    // leaderboard, the selection screen, the name dialog) with its own frames.
    for (auto& action : std::exchange(actions_, {})) action();
}

// Buttons are evaluated in the middle of an ImGui frame, where another screen's frame must not
// start, so their work waits here. Draw takes the whole queue out before running it; an action
// queued meanwhile stays for a later Draw.
void ServicesPanel::Do(std::function<void()> action) { actions_.push_back(std::move(action)); }

void ServicesPanel::Remember(const char* label) {
    // These refer to the item submitted last, so Remember must directly follow the control it
    // names.
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    SDL_Rect r{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x - a.x), static_cast<int>(b.y - a.y)};
    controls_[label] = r;
    // The input method's window goes under the field being typed in.
    if (ImGui::IsItemActive()) activeField_ = r;
}

bool ServicesPanel::Button(const char* label, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    bool pressed = ImGui::Button(label);
    ImGui::EndDisabled();
    Remember(label);
    return pressed && enabled;
}

// The page currently shown gets a gold button. Unlike most buttons this one calls the layer at
// once instead of through Do, so the page tests later in Build already see the result in the same
// frame.
void ServicesPanel::PageButton(const char* label, GameObject* page, void (GPGSUILayer::*show)()) {
    bool shown = page && page->ActiveSelf();
    if (shown) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.62f, 0.50f, 0.12f, 1));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.72f, 0.58f, 0.15f, 1));
    }
    bool pressed = Button(label);
    // Must pop exactly the two colours pushed above. The test uses the stored flag, not the page's
    // state, so push and pop always agree.
    if (shown) ImGui::PopStyleColor(2);
    if (pressed) (layer_.*show)();
}

void ServicesPanel::Build() {
    GPGSManager* g = GPGSManager::GetI();
    ImGuiIO& io = ImGui::GetIO();
    float w = io.DisplaySize.x, h = io.DisplaySize.y;
    ImGui::SetNextWindowPos(ImVec2(w * 0.03f, h * 0.04f), ImGuiCond_FirstUseEver);
    // The width is 94 % of the display but at most 56 font sizes: with a 16 pixel font, 1280
    // pixels would allow 1203 and the panel takes 896. Position and size apply on first use only,
    // so the user can move and resize it.
    ImGui::SetNextWindowSize(ImVec2(std::min(w * 0.94f, 56 * ImGui::GetFontSize()), h * 0.92f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Game services test panel  (F12 closes)", nullptr, ImGuiWindowFlags_NoCollapse)) {
        // ImGui requires End even when Begin reports the window collapsed or clipped, so each
        // early return calls it.
        ImGui::End();
        return;
    }
    if (!g) {
        ImGui::TextColored(kGold, "No services controller: the panel needs a running game.");
        ImGui::End();
        return;
    }

    // ---- sign-in and the information label
    bool signedIn = g->Authenticated();
    // Refreshes the login button only when the sign-in state has changed, not in every frame.
    if (lastSignedIn_ != signedIn) {
        g->UpdateLoginBTN();
        lastSignedIn_ = signedIn;
    }
    g->SetDirectLoginBTN(signedIn);
    // A layer without the button object leaves the control usable.
    bool canLogin = !layer_.LoginBTN || layer_.LoginBTN->interactable;
    bool canLogout = !layer_.LogoutBTN || layer_.LogoutBTN->interactable;
    if (Button("Login", canLogin)) Do([this] { layer_._On_GooglePlayLogin(); });
    ImGui::SameLine();
    if (Button("Logout", canLogout))
        Do([this, g] {
            // Signing out comes first, so that the update after it runs on the new state.
            layer_._On_GooglePlayLogout();
            g->UpdateLoginBTN();
        });
    ImGui::SameLine();
    if (Button("Refresh info")) Do([g] { g->UpdateLoginBTN(); });
    ImGui::SameLine();
    ImGui::TextColored(kMuted, "Info:");
    ImGui::SameLine();
    // The text passes through "%s", so a percent sign in a player's name is not read as a format.
    ImGui::TextColored(signedIn ? kGold : kMuted, "%s",
                       layer_.UserInfoLabel ? layer_.UserInfoLabel->text.c_str() : (signedIn ? "signed in" : "Logout"));
    Rule();

    // ---- the three pages
    PageButton("Leaderboard", layer_.LeaderBoardTrans, &GPGSUILayer::_On_ShowLayer_LeardBoard);
    ImGui::SameLine();
    PageButton("Achievements", layer_.AchievementTrans, &GPGSUILayer::_On_ShowLayer_Achievement);
    ImGui::SameLine();
    PageButton("Save / Load", layer_.CloudSaveNLoadTrans, &GPGSUILayer::_On_ShowLayer_SaveNLoad);
    ImGui::Spacing();
    // Each page is drawn by its own object's flag; nothing here makes them exclude each other.
    if (layer_.LeaderBoardTrans && layer_.LeaderBoardTrans->ActiveSelf()) LeaderboardPage();
    if (layer_.AchievementTrans && layer_.AchievementTrans->ActiveSelf()) AchievementPage();
    if (layer_.CloudSaveNLoadTrans && layer_.CloudSaveNLoadTrans->ActiveSelf()) SaveLoadPage();
    Rule();

    StatePane();
    MessageWindow();
    LogPane();
    ImGui::Spacing();
    // Only sets the flag; the frame is still finished and drawn, and its queued actions still run.
    if (Button("Close panel")) done_ = true;
    ImGui::End();
}

void ServicesPanel::LeaderboardPage() {
    float field = 10 * ImGui::GetFontSize();
    if (Button("Show leaderboard")) Do([this] { layer_._On_ShowLeaderboard(); });
    ImGui::SameLine();
    if (Button("Show single ranking")) Do([this] { layer_._On_ShowLeader2board(); });
    if (layer_.Score1Input) {
        ImGui::SetNextItemWidth(field);
        // Edits the layer's own string in place, so the queued post reads what was typed. The
        // label after ## is not displayed but identifies the field for ImGui and is its key for
        // ControlRect.
        ImGui::InputTextWithHint("##score1", "score", &layer_.Score1Input->text, ImGuiInputTextFlags_CharsDecimal);
        Remember("##score1");
        ImGui::SameLine();
        if (Button("Post to online ranking")) Do([this] { layer_._On_LeaderScoreClick(); });
    }
    if (layer_.Score2Input) {
        ImGui::SetNextItemWidth(field);
        ImGui::InputTextWithHint("##score2", "score", &layer_.Score2Input->text, ImGuiInputTextFlags_CharsDecimal);
        Remember("##score2");
        ImGui::SameLine();
        if (Button("Post to single ranking")) Do([this] { layer_._On_Leader2ScroreClick(); });
    }
    // The decimal filter still lets through characters such as the point and the minus, so text
    // that is not a whole number can be typed. An empty field gets no notice.
    if (!GPGSUILayer::ReadInt64(layer_.Score1Input) && layer_.Score1Input && !layer_.Score1Input->text.empty())
        ImGui::TextColored(kMuted, "The first score is not a whole number: nothing is posted.");
}

void ServicesPanel::AchievementPage() {
    GPGSManager* g = GPGSManager::GetI();
    if (Button("Show achievements")) Do([this] { layer_._On_ShowAchieveUI(); });
    ImGui::SameLine();
    if (Button("Load achievement data")) Do([this] { layer_._On_LoadAchieveDataClick(); });
    if (Button("Unlock level")) Do([this] { layer_._On_UnlockAchievement(GPGSIds::achievement_level); });
    ImGui::SameLine();
    if (Button("Unlock dan level")) Do([this] { layer_._On_UnlockAchievement(GPGSIds::achievement_danlevel); });
    if (layer_.AchievementInput) {
        ImGui::SetNextItemWidth(8 * ImGui::GetFontSize());
        ImGui::InputTextWithHint("##progress", "percent", &layer_.AchievementInput->text, ImGuiInputTextFlags_CharsDecimal);
        Remember("##progress");
        ImGui::SameLine();
        if (Button("Set level progress")) Do([this] { layer_._On_DirectUnLockAchievement(GPGSIds::achievement_level); });
        ImGui::SameLine();
        if (Button("Set dan level progress")) Do([this] { layer_._On_DirectUnLockAchievement(GPGSIds::achievement_danlevel); });
    }
    if (Button("+1 level step")) Do([this] { layer_._On_AddIncrementAchievement(); });
    ImGui::SameLine();
    if (Button("+1 dan level step")) Do([this] { layer_._On_AddIncrement2Achievement(); });
    ImGui::SameLine();
    if (Button("Send pending steps")) Do([this] { layer_._On_IncrementAchievement(); });
    if (g && !g->mPendingIncrements.empty()) {
        std::string pending = "Pending:";
        // Adds each waiting achievement as its id and step count, such as " id +3".
        for (const auto& [id, count] : g->mPendingIncrements) pending += " " + id + " +" + std::to_string(count);
        ImGui::TextColored(kMuted, "%s", pending.c_str());
    }
}

void ServicesPanel::SaveLoadPage() {
    if (Button("Save")) Do([this] { layer_._On_SaveGameData(); });
    ImGui::SameLine();
    if (Button("Load")) Do([this] { layer_._On_LoadGameData(); });
    ImGui::SameLine();
    if (Button("Save with selection")) Do([this] { layer_._On_SelectSaveGameData(); });
    ImGui::SameLine();
    if (Button("Load with selection")) Do([this] { layer_._On_SelectLoadGameData(); });
    ImGui::TextColored(kMuted, "Save writes only after a load of this table (LoadState not 0).");
}

void ServicesPanel::StatePane() {
    GPGSManager* g = GPGSManager::GetI();
    if (!g) return;
    ImGui::TextColored(kMuted, "LoginState %d   LoadState %d   saved game \"%s\"", g->LoginState, g->LoadState,
                       g->mAutoSaveName.c_str());
    ImGui::TextColored(kMuted, "Online games %d   won %d   lost %d   points %d", g->GameTotal, g->GameWin, g->GameLose,
                       g->GamePoint);
}

void ServicesPanel::MessageWindow() {
    GPGSManager* g = GPGSManager::GetI();
    if (!g || !ImGui::CollapsingHeader("Message window")) return;
    // Hands over what the user did in the previous frame and gets back what to show now. The input
    // is emptied right after, or a single press of Clear would count again in every frame; edits
    // made below wait for the next call.
    GPGSManager::ChatWindowFrame f = g->ChatSettingWindow(1, chatInput_);
    chatInput_ = {};
    float scale = ImGui::GetFontSize() / 16.f;
    // The manager's sizes are for a 16 pixel font: a view 400 wide becomes 600 with a 24 pixel
    // font, limited to the width available.
    ImVec2 size(std::min(f.scrollViewSize.x * scale, ImGui::GetContentRegionAvail().x), f.scrollViewSize.y * scale);
    ImGui::BeginChild("messages", size, true);
    // The stored position is applied when it changes (a new message asks for the end); a position
    // the user scrolls to is stored back.
    bool applying = f.scroll.y != chatScrollApplied_;
    if (applying) {
        // ImGui applies this in the next frame, so the position read below is still the old one.
        // If 9999 is asked for and the text ends at 300, the next frame sees the move to 300 and
        // stores that back like a scroll by the user.
        ImGui::SetScrollY(f.scroll.y);
        chatScrollApplied_ = f.scroll.y;
    }
    for (const std::string& line : f.lines) ImGui::TextUnformatted(line.c_str());
    float now = ImGui::GetScrollY();
    if (!applying && chatScrollSeen_ && now != *chatScrollSeen_) {
        chatInput_.scrolledTo = Vec2{ImGui::GetScrollX(), now};
        // Noted as applied already, so that the same position coming back from the manager is not
        // set again.
        chatScrollApplied_ = now;
    }
    chatScrollSeen_ = now;
    ImGui::EndChild();
    std::string field = f.field;
    std::size_t limit = static_cast<std::size_t>(f.fieldMaxChars);
    ImGui::SetNextItemWidth(12 * ImGui::GetFontSize());
    // The field edits a copy, and only a change is reported. LimitChars runs inside this call, so
    // a pointer to the local limit is enough.
    if (ImGui::InputText("##chat", &field, ImGuiInputTextFlags_CallbackEdit, LimitChars, &limit)) chatInput_.typed = field;
    Remember("##chat");
    ImGui::SameLine();
    if (Button(f.clearCaption.c_str())) chatInput_.clearPressed = true;
    ImGui::TextUnformatted(f.status.c_str());
    ImGui::SetNextItemWidth(12 * ImGui::GetFontSize());
    bool add = ImGui::InputTextWithHint("##newmessage", "a test message", &newMessage_, ImGuiInputTextFlags_EnterReturnsTrue);
    Remember("##newmessage");
    ImGui::SameLine();
    // The button stands first because || would skip it when Enter was pressed, and it would vanish
    // for that frame.
    add = Button("Add message") || add;
    if (add && !newMessage_.empty()) {
        GPGSManager::AddMessage(newMessage_);
        newMessage_.clear();
    }
}

void ServicesPanel::LogPane() {
    if (!ImGui::CollapsingHeader("Log", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (Button("Clear log")) {
        if (GPGSManager* g = GPGSManager::GetI()) g->_On_ClearLogClick();
        // Locked only after the manager's call: the log listener takes the same mutex, so a line
        // logged during that call would deadlock if it were already held.
        std::lock_guard lock(log_->mutex);
        log_->lines.clear();
    }
    ImGui::SameLine();
    ImGui::Checkbox("Follow", &logToEnd_);
    // Fills the space left except about two and a half rows for the close button, but is at least
    // six font sizes high.
    ImGui::BeginChild("log", ImVec2(0, std::max(6 * ImGui::GetFontSize(), ImGui::GetContentRegionAvail().y - 2.5f * ImGui::GetFrameHeightWithSpacing())),
                      true, ImGuiWindowFlags_HorizontalScrollbar);
    bool added = false;
    {
        // Held while the lines are drawn, because the listener may add or drop lines; the block
        // releases it before the scrolling.
        std::lock_guard lock(log_->mutex);
        for (const std::string& line : log_->lines) {
            bool problem = line.rfind("E ", 0) == 0 || line.rfind("W ", 0) == 0;
            if (problem) ImGui::PushStyleColor(ImGuiCol_Text, line[0] == 'E' ? ImVec4(1, 0.45f, 0.38f, 1) : kGold);
            ImGui::TextUnformatted(line.c_str());
            if (problem) ImGui::PopStyleColor();
        }
        added = log_->added;
        log_->added = false;
    }
    // The cursor now stands below the last line, so this brings the end into view. It happens only
    // when lines have come in, so the user can scroll back while the log is quiet.
    if (added && logToEnd_) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
}

}  // namespace pelmora::sdl
